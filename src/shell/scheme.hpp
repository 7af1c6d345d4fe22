#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pilvo::shell {

using Headers = std::vector<std::pair<std::string, std::string>>;

// A request a page made to the shell's own scheme.
struct SchemeRequest {
  std::string method = "GET";
  std::string path;            // percent-decoded, without the query
  Headers headers;             // names in lower case
  std::string body;            // at most kMaxSchemeBodyBytes
  bool bodyTooLarge = false;   // the page sent more; `body` is then empty
  // The label of the window whose page made the request; empty when it came
  // from none of the shell's windows.
  std::string windowLabel;

  // The header's value, empty when it was not sent.
  std::string header(std::string_view lowerCaseName) const;
};

// Bodies are kept in memory up to this size; the handler refuses larger ones.
// The largest the pages send is a document of 8 MiB to be read (about
// 10.7 MiB in base64).
inline constexpr std::size_t kMaxSchemeBodyBytes = 12 * 1024 * 1024;

struct SchemeResponse {
  int status = 200;
  std::string contentType;
  Headers headers;
  std::shared_ptr<const std::string> body;  // never content-encoded
};

// The body of a streamed answer, written from any thread while the page reads
// it; destroying the stream ends the body.
class SchemeStream {
 public:
  virtual ~SchemeStream() = default;
  // False once the page has stopped reading.
  virtual bool write(std::string_view bytes) = 0;
};

// What a backend does with the answer to one request (see SchemeReply).
class SchemeReplyTarget {
 public:
  virtual ~SchemeReplyTarget() = default;
  virtual void finish(SchemeResponse response) = 0;
  virtual std::unique_ptr<SchemeStream> stream(SchemeResponse head) = 0;
  virtual void whenGone(std::function<void()> gone) = 0;
};

// The one answer to a scheme request, given from any thread. An answer that
// is never given is a 500 when the reply is destroyed, so no page waits for
// ever.
class SchemeReply {
 public:
  explicit SchemeReply(std::shared_ptr<SchemeReplyTarget> target);
  SchemeReply(SchemeReply&& other) noexcept = default;
  SchemeReply& operator=(SchemeReply&&) = delete;
  SchemeReply(const SchemeReply&) = delete;
  SchemeReply& operator=(const SchemeReply&) = delete;
  ~SchemeReply();

  void finish(SchemeResponse response);
  // Sends the head (its body unused) and returns the body's stream.
  std::unique_ptr<SchemeStream> stream(SchemeResponse head);
  // Runs `gone` once, on any thread, when the page stops waiting for the
  // answer (it aborted, navigated away or closed); at once when it already
  // has. Also after the answer, while its body is still being read.
  void whenGone(std::function<void()> gone);

 private:
  std::shared_ptr<SchemeReplyTarget> target_;
  bool answered_ = false;
};

// Serves one request of the shell's scheme: (request, reply), on the event
// loop. The handler answers now or later, from any thread.
using SchemeHandler = std::function<void(SchemeRequest request, SchemeReply reply)>;

// A plain-text answer, for the shell's own refusals and failures.
SchemeResponse plainSchemeResponse(int status, std::string text);

// The rules every backend applies around the handler: only the host
// "localhost" is served, so no other origin can be made up under the scheme,
// and a handler that throws fails only that one request (500).
void serveSchemeRequest(const SchemeHandler& handler, std::string_view host, SchemeRequest request,
                        SchemeReply reply);

}  // namespace pilvo::shell
