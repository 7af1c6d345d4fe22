#include "cloud_dev/cloud_http_server.hpp"

#include <httplib.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cctype>
#include <iostream>
#include <stdexcept>
#include <thread>

namespace pilvo::cloud {

namespace {

Request fromLibrary(const httplib::Request& in) {
  Request request{in.method, in.path, {}, {}, in.body};
  for (const auto& [name, value] : in.params) request.query.emplace_back(name, value);
  for (const auto& [name, value] : in.headers) {
    std::string lower = name;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    request.headers[lower] = value;
  }
  return request;
}

void toLibrary(const Answer& answer, httplib::Response& out) {
  out.status = answer.status;
  for (const auto& [name, value] : answer.headers) out.set_header(name, value);
  if (!answer.body.empty() || !answer.contentType.empty()) out.set_content(answer.body, answer.contentType);
}

}  // namespace

CloudHttpServer::CloudHttpServer(CloudRouter& router, std::size_t maxBodyBytes)
    : server_(std::make_unique<httplib::Server>()) {
  server_->set_socket_options([](int socket) {
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  });
  // A client pushing thousands of changes keeps one connection.
  server_->set_keep_alive_max_count(100000);
  // An idle keep-alive connection holds a worker until this runs out, and
  // stopping waits for every worker: keep it short.
  server_->set_keep_alive_timeout(2);
  server_->set_payload_max_length(maxBodyBytes);
  const auto handler = [&router](const httplib::Request& request, httplib::Response& response) {
    toLibrary(router.handle(fromLibrary(request)), response);
  };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Patch(".*", handler);
  server_->Delete(".*", handler);
  server_->Options(".*", handler);
  server_->set_exception_handler([](const httplib::Request& request, httplib::Response& response, std::exception_ptr error) {
    std::string what = "unknown error";
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& exception) {
      what = exception.what();
    } catch (...) {
      // Logged and answered below like any other failure.
      what = "non-standard exception";
    }
    std::cerr << "cloud-dev: " << request.method << " " << request.path << ": " << what << std::endl;
    response.status = 500;
    response.set_header("Access-Control-Allow-Origin", "*");
    response.set_content(R"({"message":"Internal Server Error"})", "application/json; charset=utf-8");
  });
}

CloudHttpServer::~CloudHttpServer() = default;

int CloudHttpServer::bind(const std::string& host, int port) {
  const int bound = port == 0 ? server_->bind_to_any_port(host) : (server_->bind_to_port(host, port) ? port : -1);
  if (bound < 0) {
    throw std::runtime_error("Tidak dapat memakai " + host + ":" + std::to_string(port) +
                             ". Port itu mungkin sudah dipakai program lain; pilih port lain dengan --port.");
  }
  return bound;
}

void CloudHttpServer::run() {
  runEntered_ = true;
  if (!stopping_) server_->listen_after_bind();
  runReturned_ = true;
}

// The library ignores stop() until its loop runs, so wait for that first.
void CloudHttpServer::stop() {
  stopping_ = true;
  while (runEntered_ && !runReturned_ && !server_->is_running()) std::this_thread::yield();
  server_->stop();
}

}  // namespace pilvo::cloud
