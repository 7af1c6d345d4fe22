#include "shell/gtk/document_scheme.hpp"

#include "core/ascii.hpp"
#include "shell/gtk/gobject_ref.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/gtk/web_window.hpp"
#include "shell/posix/file_descriptor.hpp"

#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <memory>
#include <mutex>
#include <utility>

namespace pilvo::shell::gtk {
namespace {

constexpr const char* kInvalidAddress = "Alamat tidak valid.";

// Whether the page still waits for the answer. The web view holds a request
// until its answer has been read to the end or the page gave up; the request
// object is then finalized, which is the one sign of a page that went away.
class Waiting {
 public:
  // Runs `gone` when the request is over (at once when it already is).
  void whenGone(std::function<void()> gone) {
    std::unique_lock lock(mutex_);
    if (!over_) {
      gone_ = std::move(gone);
      return;
    }
    lock.unlock();
    gone();
  }
  void over() {
    std::function<void()> gone;
    {
      std::lock_guard lock(mutex_);
      over_ = true;
      gone = std::move(gone_);
    }
    if (gone) gone();
  }

 private:
  std::mutex mutex_;
  bool over_ = false;
  std::function<void()> gone_;
};

// Writes a streamed body into a socket whose other end the web view reads.
class SocketStream final : public SchemeStream {
 public:
  explicit SocketStream(FileDescriptor socket) : socket_(std::move(socket)) {}
  bool write(std::string_view bytes) override {
    while (!bytes.empty()) {
      // No SIGPIPE: a page that has gone is an ordinary false.
      const auto sent = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

 private:
  FileDescriptor socket_;
};

class RequestReply final : public SchemeReplyTarget, public std::enable_shared_from_this<RequestReply> {
 public:
  explicit RequestReply(WebKitURISchemeRequest* request) : waiting_(std::make_shared<Waiting>()) {
    g_weak_ref_init(&request_, request);
    g_object_weak_ref(
        G_OBJECT(request),
        [](gpointer data, GObject*) {
          std::unique_ptr<std::shared_ptr<Waiting>> waiting(static_cast<std::shared_ptr<Waiting>*>(data));
          (*waiting)->over();
        },
        new std::shared_ptr<Waiting>(waiting_));
  }
  ~RequestReply() override { g_weak_ref_clear(&request_); }
  RequestReply(const RequestReply&) = delete;
  RequestReply& operator=(const RequestReply&) = delete;

  void finish(SchemeResponse response) override {
    const auto& body = response.body ? *response.body : std::string();
    auto stream = bytesStream(response.body);
    deliver(std::move(response), std::move(stream), static_cast<gint64>(body.size()));
  }

  std::unique_ptr<SchemeStream> stream(SchemeResponse head) override {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      finish(plainSchemeResponse(500, "Jawaban tidak dapat dialirkan."));
      return std::make_unique<SocketStream>(FileDescriptor());
    }
    // The web view reads one end (and closes it when the page goes); the
    // producer writes the other.
    auto reading = GRef<GInputStream>::adopt(g_unix_input_stream_new(ends[0], TRUE));
    deliver(std::move(head), std::move(reading), -1);
    return std::make_unique<SocketStream>(FileDescriptor(ends[1]));
  }

  void whenGone(std::function<void()> gone) override { waiting_->whenGone(std::move(gone)); }

 private:
  static GRef<GInputStream> bytesStream(std::shared_ptr<const std::string> body) {
    if (!body) body = std::make_shared<const std::string>();
    // The bytes stay in the shared string; GLib releases our hold on it.
    auto holder = std::make_unique<std::shared_ptr<const std::string>>(std::move(body));
    const auto& bytes = **holder;
    GBytes* data = g_bytes_new_with_free_func(
        bytes.data(), bytes.size(),
        [](gpointer owned) {
          std::unique_ptr<std::shared_ptr<const std::string>> release(
              static_cast<std::shared_ptr<const std::string>*>(owned));
        },
        holder.release());
    auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(data));
    g_bytes_unref(data);
    return stream;
  }

  // On the event loop; nothing is sent to a page that has gone.
  void deliver(SchemeResponse head, GRef<GInputStream> body, gint64 length) {
    postToMainLoop([self = shared_from_this(), head = std::move(head), body = std::move(body), length] {
      auto request = GRef<WebKitURISchemeRequest>::adopt(
          static_cast<WebKitURISchemeRequest*>(g_weak_ref_get(&self->request_)));
      if (!request) return;
      auto reply = GRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(body.get(), length));
      webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(head.status), nullptr);
      webkit_uri_scheme_response_set_content_type(reply.get(), head.contentType.c_str());
      SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
      // fetch() reads the type from the headers, not from the content type above.
      soup_message_headers_append(headers, "Content-Type", head.contentType.c_str());
      for (const auto& [name, value] : head.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
      webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes the headers
      webkit_uri_scheme_request_finish_with_response(request.get(), reply.get());
    });
  }

  GWeakRef request_;
  std::shared_ptr<Waiting> waiting_;
};

Headers requestHeaders(WebKitURISchemeRequest* request) {
  Headers headers;
  SoupMessageHeaders* sent = webkit_uri_scheme_request_get_http_headers(request);
  if (!sent) return headers;
  SoupMessageHeadersIter iterator;
  soup_message_headers_iter_init(&iterator, sent);
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iterator, &name, &value)) {
    headers.emplace_back(lowerAscii(name), value);
  }
  return headers;
}

// Reads at most kMaxSchemeBodyBytes; the web view hands the body over from
// memory, so reading it here does not hold up the loop. A body that cannot
// be read arrives empty, and the handler refuses it as it would any other.
void readBody(WebKitURISchemeRequest* request, SchemeRequest& into) {
  auto body = GRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!body) return;
  std::string bytes;
  char buffer[64 * 1024];
  gssize read = 0;
  while ((read = g_input_stream_read(body.get(), buffer, sizeof buffer, nullptr, nullptr)) > 0) {
    if (bytes.size() + static_cast<std::size_t>(read) > kMaxSchemeBodyBytes) {
      into.bodyTooLarge = true;
      return;
    }
    bytes.append(buffer, static_cast<std::size_t>(read));
  }
  if (read == 0) into.body = std::move(bytes);
}

void onRequest(WebKitURISchemeRequest* request, const SchemeHandler& handler) {
  SchemeReply reply(std::make_shared<RequestReply>(request));
  GCharPtr host;
  if (GUri* parsed = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr)) {
    host.reset(g_strdup(g_uri_get_host(parsed)));
    g_uri_unref(parsed);
  }
  GCharPtr path(g_uri_unescape_string(webkit_uri_scheme_request_get_path(request), nullptr));
  if (!path) {
    reply.finish(plainSchemeResponse(400, kInvalidAddress));
    return;
  }
  SchemeRequest incoming;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  incoming.method = method ? method : "GET";
  incoming.path = path.get();
  incoming.headers = requestHeaders(request);
  incoming.windowLabel = WebWindow::labelOf(webkit_uri_scheme_request_get_web_view(request));
  readBody(request, incoming);
  serveSchemeRequest(handler, host ? host.get() : "", std::move(incoming), std::move(reply));
}

}  // namespace

void registerDocumentScheme(WebKitWebContext* context, const std::string& scheme, SchemeHandler handler) {
  auto owned = std::make_unique<SchemeHandler>(std::move(handler));
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer data) {
        onRequest(request, *static_cast<const SchemeHandler*>(data));
      },
      owned.release(), [](gpointer data) { std::unique_ptr<SchemeHandler> handler(static_cast<SchemeHandler*>(data)); });

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace pilvo::shell::gtk
