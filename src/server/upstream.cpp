/*
 * Runs one HTTP exchange with an upstream service and turns its outcome into a RelayFailure the
 * page can read. send records the answer's status, when the server was last heard, whether the
 * total limit passed and the library's error. failure reads those fields, so it is meaningful only
 * after send returns. A Socket shared by the library's socket hook and the cancellation callback
 * lets another thread shut the connection down.
 */
#include "server/upstream.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace pilvo {

using Clock = std::chrono::steady_clock;

std::string failedWithStatus(const UpstreamTexts& texts, int status) {
  return std::string(texts.name) + " gagal menjawab (status " + std::to_string(status) + "). Coba lagi.";
}

// The upstream connection's socket, held through a descriptor of our own so
// that a cancellation from another thread ends the exchange without waiting
// on the library, which closes its own descriptor when it likes. Shut down
// before it connects, the socket still connects but then neither sends nor
// receives.
class UpstreamCall::Socket {
 public:
  Socket() = default;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() { release(); }

  // Each socket the library makes (one per address it tries).
  void adopt(socket_t socket) {
    // The lock orders adoption against cancel on another thread, and a socket adopted after a
    // cancellation is shut down at once, so a cancel during connecting is not lost.
    std::lock_guard lock(mutex_);
    // The duplicate of the previous address's socket is closed first, so at most one descriptor of
    // our own is open.
    release();
    own_ = ::dup(socket);
    if (cancelled_) end();
  }
  void cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    end();
  }

 private:
  void end() {
    // Shutting down instead of closing leaves the library's descriptor valid while its blocked
    // calls return.
    if (own_ >= 0) ::shutdown(own_, SHUT_RDWR);
  }
  void release() {
    if (own_ >= 0) ::close(own_);
    own_ = -1;
  }

  std::mutex mutex_;
  int own_ = -1;
  bool cancelled_ = false;
};

namespace {

RelayFailure relayFailure(int status, std::string message) { return RelayFailure{status, std::move(message)}; }

RelayFailure statusFailure(const UpstreamTexts& texts, int status) {
  // Upstream statuses map to the page's: key and path problems become 502, overload 503, time-outs
  // 504; e.g. 429 gives 503 with texts.busy, and 500 gives 502 with the status in the message.
  if (status == 401 || status == 403) return relayFailure(502, texts.rejectedKey);
  if (status == 404) return relayFailure(502, texts.notFound);
  if (status == 429 || status == 503) return relayFailure(503, texts.busy);
  if (status == 408 || status == 504) return relayFailure(504, texts.timeout);
  return relayFailure(502, failedWithStatus(texts, status));
}

bool isSuccess(int status) { return status >= 200 && status < 300; }

std::chrono::milliseconds readTimeout(const UpstreamSettings& settings) {
  // Each single read wait is bounded by the shorter limit, since one wait longer than the total
  // limit could outlast it.
  return std::min(settings.idleTimeout, settings.totalTimeout);
}

}  // namespace

UpstreamCall::UpstreamCall(const UpstreamSettings& settings, const Cancellation* cancellation)
    : settings_(settings), cancellation_(cancellation), socket_(std::make_unique<Socket>()) {}

UpstreamCall::~UpstreamCall() = default;

bool UpstreamCall::cancelled() const { return cancellation_ && cancellation_->cancelled(); }

void UpstreamCall::send(httplib::Request request, const HeadHandler& onHead, const BodyHandler& onBody) {
  // A request cancelled before it starts is never sent; failure then reports kRequesterGone.
  if (cancelled()) return;
  httplib::Client client(settings_.origin);
  client.set_connection_timeout(settings_.connectTimeout);
  client.set_read_timeout(readTimeout(settings_));
  client.set_write_timeout(settings_.connectTimeout);
  client.set_keep_alive(false);
  client.set_follow_location(false);
  if (!settings_.apiKey.empty()) client.set_bearer_token_auth(settings_.apiKey);
  client.set_socket_options([socket = socket_.get()](socket_t handle) { socket->adopt(handle); });
  std::optional<Cancellation::Registration> endOnCancel;
  // The registration is kept in endOnCancel for the duration of the exchange.
  if (cancellation_) endOnCancel.emplace(cancellation_->onCancel([socket = socket_.get()] { socket->cancel(); }));

  const auto started = Clock::now();
  lastHeard_ = started;
  request.path = settings_.path;
  request.response_handler = [&](const httplib::Response& response) {
    if (cancelled()) return false;
    lastHeard_ = Clock::now();
    status_ = response.status;
    // An error status stops reading before its body, and onHead is asked only about successes.
    return isSuccess(status_) && onHead(response);
  };
  request.content_receiver = [&](const char* data, std::size_t length, std::uint64_t, std::uint64_t) {
    if (cancelled()) return false;
    lastHeard_ = Clock::now();
    // The total limit is checked only as pieces arrive; e.g. with a totalTimeout of 60 s, a piece
    // arriving 61 s after the start ends reading and sets pastDeadline_.
    if (lastHeard_ - started > settings_.totalTimeout) {
      pastDeadline_ = true;
      return false;
    }
    return onBody(data, length);
  };
  httplib::Response response;
  received_ = client.send(request, response, error_);
}

std::optional<RelayFailure> UpstreamCall::failure(const UpstreamTexts& texts, bool unreadable, bool heard) const {
  if (cancelled()) return relayFailure(kRequesterGone, "");
  if (pastDeadline_) return relayFailure(504, texts.timeout);
  if (status_ != 0 && !isSuccess(status_)) return statusFailure(texts, status_);
  if (unreadable) return relayFailure(502, texts.unreadable);
  if (received_) return std::nullopt;
  switch (error_) {
    case httplib::Error::Connection:
    case httplib::Error::ConnectionTimeout:
    case httplib::Error::Write:
      return relayFailure(502, texts.unreachable);
    case httplib::Error::SSLConnection:
    case httplib::Error::SSLLoadingCerts:
    case httplib::Error::SSLServerVerification:
      return relayFailure(502, texts.secureConnection);
    case httplib::Error::Read: {
      // The library reports a read time-out and a closed connection alike;
      // a time-out is the one that waited out the whole idle period.
      if (Clock::now() - lastHeard_ >= readTimeout(settings_) * 9 / 10) return relayFailure(504, texts.timeout);
      return relayFailure(502, heard || status_ != 0 ? texts.cut : texts.unreachable);
    }
    default:
      return relayFailure(502, texts.unreadable);
  }
}

}  // namespace pilvo
