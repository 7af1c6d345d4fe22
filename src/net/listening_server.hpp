#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace pilvo::net {

// An HTTP server listening on one address, serving on a thread of its own:
// the face of `pilvo serve` and of `pilvo cloud-dev`. Routes and library
// settings go on http() before start().
class ListeningServer {
 public:
  // `workerThreads` 0 keeps the library's own pool size.
  explicit ListeningServer(std::size_t workerThreads = 0);
  ~ListeningServer();  // stops
  ListeningServer(const ListeningServer&) = delete;
  ListeningServer& operator=(const ListeningServer&) = delete;

  httplib::Server& http() { return *server_; }

  // Returns the port in use (a free one for port 0). Throws
  // std::runtime_error with an Indonesian message when the port is taken.
  int bind(const std::string& host, int port);
  void start();
  // Safe at any moment after start(), even before the loop runs; waits for
  // requests in progress to end. Calling it again does nothing.
  void stop();

 private:
  std::unique_ptr<httplib::Server> server_;
  std::atomic<bool> runEntered_{false};
  std::atomic<bool> runReturned_{false};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Ctrl+C and SIGTERM, taken in ordinary code instead of a handler: the
// constructor blocks them for this thread and every thread started after it,
// so construct it before any other thread; wait() returns the signal.
class StopSignals {
 public:
  StopSignals();
  int wait();
};

}  // namespace pilvo::net
