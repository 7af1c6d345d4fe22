#pragma once

#include "server/cancellation.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pilvo {

// One request to the local API as every transport hands it over (the HTTP
// server of `pilvo serve`, the desktop program's document scheme). The
// transport has already decided that the request comes from Pilvo's own page.
struct ApiRequest {
  std::string method;
  std::string path;            // percent-decoded, without the query
  std::string body;            // at most LocalApi::bodyLimit() bytes
  bool bodyTooLarge = false;   // the sender sent more; `body` is then empty
  // Cancelled by the transport when the requester has gone.
  std::shared_ptr<Cancellation> cancellation = std::make_shared<Cancellation>();
};

// Takes a streamed body as it is produced.
class BodyWriter {
 public:
  virtual ~BodyWriter() = default;
  // False once the reader has gone: the producer stops writing.
  virtual bool write(std::string_view bytes) = 0;
};

struct ApiResponse {
  int status = 200;
  std::string contentType;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // A body produced while it is sent (then `body` is unused): called once,
  // after the head has gone out, on the thread that sends it; it returns when
  // the body is complete or the reader has gone.
  std::function<void(BodyWriter&)> stream;
};

}  // namespace pilvo
