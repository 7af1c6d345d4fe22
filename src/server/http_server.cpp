#include "server/http_server.hpp"

#include "server/local_api.hpp"

#include <httplib.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <stdexcept>
#include <thread>

namespace pilvo {

namespace {

// A worker is held by every kept-alive connection and by every streaming
// chat; the library's default (about one per core) would let a few of them
// stall document requests.
constexpr std::size_t kWorkerThreads = 32;

}  // namespace

HttpServer::HttpServer(const DocumentServer& documents, const LocalApi* api)
    : documents_(documents), server_(std::make_unique<httplib::Server>()) {
  // The library takes ownership of the queue it is handed.
  server_->new_task_queue = [] { return std::make_unique<httplib::ThreadPool>(kWorkerThreads).release(); };
  if (api) api->install(*server_);
  // The library's default also sets SO_REUSEPORT, which would let a second
  // server share a port that is already taken instead of reporting it.
  // Headers and body leave in separate writes; without TCP_NODELAY (which
  // accepted sockets inherit) each response waits on a delayed ACK.
  server_->set_socket_options([](int socket) {
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  });
  // Documents are answered before routing so that no route pattern is ever
  // matched against an arbitrary request path.
  server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    if (request.path.rfind("/api/", 0) == 0) return httplib::Server::HandlerResponse::Unhandled;
    DocumentRequest documentRequest{request.method, request.path, request.get_header_value("Accept-Encoding"),
                                    request.get_header_value("If-None-Match")};
    auto answer = documents_.respond(documentRequest);
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) response.set_header(name, value);
    if (answer.body.empty()) {
      if (answer.status != 304) response.set_header("Content-Type", answer.contentType);
      return httplib::Server::HandlerResponse::Handled;
    }
    // A sized content provider sends the bytes as they are: the library
    // never compresses it again, and table bytes are never copied.
    const auto body = answer.body;
    auto owner = answer.ownedBody;
    response.set_content_provider(
        body.size(), answer.contentType,
        [body, owner](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          sink.write(body.data() + offset, length);
          return true;
        });
    return httplib::Server::HandlerResponse::Handled;
  });
}

HttpServer::~HttpServer() = default;

int HttpServer::bind(const std::string& host, int port) {
  const int bound = port == 0 ? server_->bind_to_any_port(host) : (server_->bind_to_port(host, port) ? port : -1);
  if (bound < 0) {
    throw std::runtime_error("Tidak dapat memakai " + host + ":" + std::to_string(port) +
                             ". Port itu mungkin sudah dipakai program lain; tutup program tersebut atau pilih "
                             "port lain dengan --port.");
  }
  return bound;
}

void HttpServer::run() {
  runEntered_ = true;
  if (!stopping_) server_->listen_after_bind();
  runReturned_ = true;
}

// The library ignores stop() until its loop is running, so a stop that races
// the start would otherwise be lost and leave run() serving forever.
void HttpServer::stop() {
  stopping_ = true;
  while (runEntered_ && !runReturned_ && !server_->is_running()) std::this_thread::yield();
  server_->stop();
}

}  // namespace pilvo
