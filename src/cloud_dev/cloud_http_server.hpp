#pragma once

#include "cloud_dev/cloud_router.hpp"

#include <atomic>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace pilvo::cloud {

// The HTTP face of cloud-dev: every method and path goes to the router.
class CloudHttpServer {
 public:
  CloudHttpServer(CloudRouter& router, std::size_t maxBodyBytes);
  ~CloudHttpServer();
  CloudHttpServer(const CloudHttpServer&) = delete;
  CloudHttpServer& operator=(const CloudHttpServer&) = delete;

  // Returns the port in use (a free one for port 0). Throws std::runtime_error.
  int bind(const std::string& host, int port);
  void run();
  void stop();

 private:
  std::unique_ptr<httplib::Server> server_;
  std::atomic<bool> runEntered_{false};
  std::atomic<bool> runReturned_{false};
  std::atomic<bool> stopping_{false};
};

}  // namespace pilvo::cloud
