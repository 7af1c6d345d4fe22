#include "server/local_api_http.hpp"

#include "server/local_api.hpp"
#include "server/request_guard.hpp"

#include <httplib.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace pilvo {
namespace {

// Bodies up to this size are read to the end even when refused, so that the
// connection stays in step and the client surely sees the answer; a larger
// one is left unread and the connection is closed after the answer.
constexpr std::size_t kDrainLimit = 8 * 1024 * 1024;

struct Body {
  std::string text;
  bool tooLarge = false;  // more than the route keeps
  bool unread = false;    // bytes of it are still on the connection
};

// Reads the body, keeping at most `keep` bytes.
Body readBody(const httplib::Request& request, const httplib::ContentReader* reader, std::size_t keep) {
  Body body;
  if (!reader) {  // the library has read it already
    body.tooLarge = request.body.size() > keep;
    if (!body.tooLarge) body.text = request.body;
    return body;
  }
  const auto declared = request.get_header_value("Content-Length");
  if (declared.size() > 12 || (!declared.empty() && std::strtoull(declared.c_str(), nullptr, 10) > kDrainLimit)) {
    body.tooLarge = body.unread = true;
    return body;
  }
  std::size_t seen = 0;
  const bool complete = (*reader)([&](const char* data, std::size_t length) {
    seen += length;
    if (seen > keep) body.tooLarge = true;
    if (!body.tooLarge) body.text.append(data, length);
    return seen <= kDrainLimit;
  });
  body.unread = !complete;
  if (body.tooLarge) body.text.clear();
  return body;
}

std::optional<std::string> refusal(const httplib::Request& request) {
  const auto host = request.get_header_value("Host");
  const auto origin = request.get_header_value("Origin");
  const auto site = request.get_header_value("Sec-Fetch-Site");
  return refuseForeignRequest({host, origin, site, request.remote_addr, request.local_port});
}

class SinkWriter final : public BodyWriter {
 public:
  explicit SinkWriter(httplib::DataSink& sink) : sink_(sink) {}
  bool write(std::string_view bytes) override {
    ok_ = ok_ && sink_.write(bytes.data(), bytes.size());
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  httplib::DataSink& sink_;
  bool ok_ = true;
};

void send(ApiResponse answer, httplib::Response& response) {
  response.status = answer.status;
  for (const auto& [name, value] : answer.headers) response.set_header(name, value);
  if (!answer.stream) {
    response.set_content(answer.body, answer.contentType);
    return;
  }
  response.set_chunked_content_provider(
      answer.contentType, [stream = std::move(answer.stream)](std::size_t, httplib::DataSink& sink) {
        SinkWriter writer(sink);
        stream(writer);
        if (!writer.ok()) return false;  // the page has gone
        sink.done();
        return true;
      });
}

void handle(const LocalApi& api, const httplib::Request& http, httplib::Response& response,
            const httplib::ContentReader* reader) {
  const auto refused = refusal(http);
  const auto body = readBody(http, reader, refused ? 0 : api.bodyLimit(http.method, http.path));
  // A body left unread would be taken for the next request on this
  // connection, so the connection ends with the answer.
  if (body.unread) response.set_header("Connection", "close");
  if (refused) {
    send(LocalApi::refusal(*refused), response);
    return;
  }
  ApiRequest request;
  request.method = http.method;
  request.path = http.path;
  request.body = body.text;
  request.bodyTooLarge = body.tooLarge;
  send(api.respond(request), response);
}

}  // namespace

void installLocalApi(httplib::Server& server, const LocalApi& api) {
  // Handlers that take a content reader drop a body as it is read instead
  // of keeping it whole; the library offers them for these methods only.
  const auto withoutReader = [&api](const httplib::Request& request, httplib::Response& response) {
    handle(api, request, response, nullptr);
  };
  const auto withReader = [&api](const httplib::Request& request, httplib::Response& response,
                                 const httplib::ContentReader& reader) { handle(api, request, response, &reader); };
  const std::string any = "/api/.*";
  server.Get(any, withoutReader);
  server.Options(any, withoutReader);
  server.Post(any, withReader);
  server.Put(any, withReader);
  server.Patch(any, withReader);
  server.Delete(any, withoutReader);
  server.Delete(any, withReader);
}

}  // namespace pilvo
