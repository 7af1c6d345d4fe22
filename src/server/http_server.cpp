#include "server/http_server.hpp"

#include "server/local_api.hpp"
#include "server/local_api_http.hpp"

#include <httplib.h>

namespace pilvo {

namespace {

// A worker is held by every kept-alive connection and by every streaming
// chat; the library's default (about one per core) would let a few of them
// stall document requests.
constexpr std::size_t kWorkerThreads = 32;

}  // namespace

HttpServer::HttpServer(const DocumentServer& documents, const LocalApi* api) : ListeningServer(kWorkerThreads) {
  auto& server = http();
  if (api) installLocalApi(server, *api);
  // Documents are answered before routing so that no route pattern is ever
  // matched against an arbitrary request path.
  server.set_pre_routing_handler([&documents](const httplib::Request& request, httplib::Response& response) {
    if (LocalApi::owns(request.path)) return httplib::Server::HandlerResponse::Unhandled;
    DocumentRequest documentRequest{request.method, request.path, request.get_header_value("Accept-Encoding"),
                                    request.get_header_value("If-None-Match")};
    auto answer = documents.respond(documentRequest);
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

}  // namespace pilvo
