#include "net/listening_server.hpp"

#include <httplib.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>

#include <csignal>
#include <stdexcept>

namespace pilvo::net {

namespace {

sigset_t stopSignalSet() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

}  // namespace

ListeningServer::ListeningServer(std::size_t workerThreads) : server_(std::make_unique<httplib::Server>()) {
  if (workerThreads > 0) {
    // The library takes ownership of the queue it is handed.
    server_->new_task_queue = [workerThreads] { return std::make_unique<httplib::ThreadPool>(workerThreads).release(); };
  }
  // The library's default also sets SO_REUSEPORT, which would let a second
  // server share a port that is already taken instead of reporting it.
  // Headers and body leave in separate writes; without TCP_NODELAY (which
  // accepted sockets inherit) each response waits on a delayed ACK.
  server_->set_socket_options([](int socket) {
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  });
}

ListeningServer::~ListeningServer() { stop(); }

int ListeningServer::bind(const std::string& host, int port) {
  const int bound = port == 0 ? server_->bind_to_any_port(host) : (server_->bind_to_port(host, port) ? port : -1);
  if (bound < 0) {
    throw std::runtime_error("Tidak dapat memakai " + host + ":" + std::to_string(port) +
                             ". Port itu mungkin sudah dipakai program lain; tutup program tersebut atau pilih "
                             "port lain dengan --port.");
  }
  return bound;
}

void ListeningServer::start() {
  thread_ = std::thread([this] {
    runEntered_ = true;
    if (!stopping_) server_->listen_after_bind();
    runReturned_ = true;
  });
}

// The library ignores stop() until its loop is running, so a stop that races
// the start would otherwise be lost and leave the thread serving forever.
void ListeningServer::stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  while (runEntered_ && !runReturned_ && !server_->is_running()) std::this_thread::yield();
  server_->stop();
  thread_.join();
}

StopSignals::StopSignals() {
  const auto signals = stopSignalSet();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

int StopSignals::wait() {
  const auto signals = stopSignalSet();
  int received = 0;
  sigwait(&signals, &received);
  return received;
}

}  // namespace pilvo::net
