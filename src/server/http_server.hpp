#pragma once

#include "server/document_server.hpp"

#include <atomic>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace pilvo {

class LocalApi;

// The HTTP face of `pilvo serve`: documents for GET and HEAD, and the local
// API's /api/ routes when one is given (it must outlive the server).
class HttpServer {
 public:
  explicit HttpServer(const DocumentServer& documents, const LocalApi* api = nullptr);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and returns the port in use (useful with port 0). Throws
  // std::runtime_error with an Indonesian message when the port is taken.
  int bind(const std::string& host, int port);
  // Serves until stop() is called from another thread.
  void run();
  void stop();

 private:
  const DocumentServer& documents_;
  std::unique_ptr<httplib::Server> server_;
  std::atomic<bool> runEntered_{false};
  std::atomic<bool> runReturned_{false};
  std::atomic<bool> stopping_{false};
};

}  // namespace pilvo
