#include "server/model_relay.hpp"

#include "server/chat_prompt.hpp"
#include "server/completion_stream.hpp"

#include <httplib.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string_view>

namespace pilvo {

namespace relay_messages {
const char* const kUnreachable =
    "Model bahasa lokal tidak dapat dihubungi. Pastikan servernya berjalan di alamat --model-url, lalu coba lagi.";
const char* const kTimeout = "Model bahasa terlalu lama menjawab. Coba lagi, atau pakai model yang lebih ringan.";
const char* const kRejectedKey = "Model bahasa menolak kunci API. Periksa PILVO_MODEL_API_KEY.";
const char* const kNotFound = "Model bahasa tidak ditemukan. Periksa alamat --model-url dan nama model --model.";
const char* const kBusy = "Model bahasa sedang sibuk. Coba lagi sebentar lagi.";
const char* const kUnreadable =
    "Jawaban model bahasa tidak dapat dibaca. Pastikan --model-url menunjuk API chat-completions yang kompatibel "
    "dengan OpenAI.";
const char* const kCut = "Jawaban model bahasa terputus. Coba kirim ulang.";
const char* const kSecureConnection =
    "Sambungan aman ke model bahasa gagal. Periksa sertifikat servernya dan alamat --model-url.";
const char* const kEmpty = "Model bahasa tidak memberi jawaban. Coba lagi.";

std::string failedWithStatus(int status) {
  return "Model bahasa gagal menjawab (status " + std::to_string(status) + "). Coba lagi.";
}
}  // namespace relay_messages

namespace {

namespace messages = relay_messages;
using Clock = std::chrono::steady_clock;

// A whole (not streamed) answer larger than this is not a chat answer.
constexpr std::size_t kMaxWholeBody = 1024 * 1024;

// UTF-16 units of one UTF-8 sequence starting with `lead`: code points above
// U+FFFF (four-byte sequences) take two.
std::size_t unitsOf(unsigned char lead) { return lead >= 0xF0 ? 2 : 1; }
bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

std::size_t utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (const unsigned char byte : text) {
    if (!isContinuation(byte)) units += unitsOf(byte);
  }
  return units;
}

// The longest prefix of whole characters within `units`.
std::string_view utf16Prefix(std::string_view text, std::size_t units) {
  std::size_t used = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (isContinuation(byte)) continue;
    if (used + unitsOf(byte) > units) return text.substr(0, i);
    used += unitsOf(byte);
  }
  return text;
}

RelayFailure failure(int status, std::string message) { return RelayFailure{status, std::move(message)}; }

// The model connection's socket, held through a descriptor of our own so that
// a cancellation from another thread ends the exchange in whatever state it
// is (connecting, waiting for the model, reading) without waiting on the
// library, which closes its own descriptor when it likes. Shut down before it
// connects, the socket still connects but then neither sends nor receives.
class CancellableSocket {
 public:
  CancellableSocket() = default;
  CancellableSocket(const CancellableSocket&) = delete;
  CancellableSocket& operator=(const CancellableSocket&) = delete;
  ~CancellableSocket() { release(); }

  // Each socket the library makes (one per address it tries).
  void adopt(socket_t socket) {
    std::lock_guard lock(mutex_);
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

RelayFailure upstreamStatusFailure(int status) {
  if (status == 401 || status == 403) return failure(502, messages::kRejectedKey);
  if (status == 404) return failure(502, messages::kNotFound);
  if (status == 429 || status == 503) return failure(503, messages::kBusy);
  if (status == 408 || status == 504) return failure(504, messages::kTimeout);
  return failure(502, messages::failedWithStatus(status));
}

// Hands text on while counting it against the answer limit.
class AnswerSink {
 public:
  explicit AnswerSink(const std::function<bool(const std::string&)>& listener) : listener_(listener) {}

  bool operator()(const std::string& text) {
    const auto units = utf16Length(text);
    if (units_ + units <= kMaxAnswerUnits) {
      units_ += units;
      produced_ = produced_ || !text.empty();
      return pass(text);
    }
    cut_ = true;
    produced_ = true;
    pass(std::string(utf16Prefix(text, kMaxAnswerUnits - units_)) + "…");
    return false;
  }

  bool produced() const { return produced_; }
  bool cut() const { return cut_; }
  bool listenerGone() const { return listenerGone_; }

 private:
  bool pass(const std::string& text) {
    if (!listener_(text)) listenerGone_ = true;
    return !listenerGone_;
  }

  const std::function<bool(const std::string&)>& listener_;
  std::size_t units_ = 0;
  bool produced_ = false;
  bool cut_ = false;
  bool listenerGone_ = false;
};

}  // namespace

std::optional<RelayFailure> relayChat(const ModelSettings& settings, const ChatRequest& request,
                                      const std::function<bool(const std::string& text)>& onText,
                                      const Cancellation* cancellation) {
  const auto readTimeout = std::min(settings.idleTimeout, settings.totalTimeout);
  httplib::Client client(settings.origin);
  client.set_connection_timeout(settings.connectTimeout);
  client.set_read_timeout(readTimeout);
  client.set_write_timeout(settings.connectTimeout);
  client.set_keep_alive(false);
  client.set_follow_location(false);
  if (!settings.apiKey.empty()) client.set_bearer_token_auth(settings.apiKey);
  const auto cancelled = [cancellation] { return cancellation && cancellation->cancelled(); };
  if (cancelled()) return failure(kRequesterGone, "");
  CancellableSocket connection;
  client.set_socket_options([&connection](socket_t socket) { connection.adopt(socket); });
  std::optional<Cancellation::Registration> endOnCancel;
  if (cancellation) endOnCancel.emplace(cancellation->onCancel([&connection] { connection.cancel(); }));

  const auto started = Clock::now();
  auto lastHeard = started;
  int status = 0;
  bool wholeBody = false;
  bool unexpectedType = false;  // neither a stream nor JSON: not a chat API
  bool pastDeadline = false;
  std::string body;
  CompletionStream stream;
  AnswerSink sink(onText);

  httplib::Request upstream;
  upstream.method = "POST";
  upstream.path = settings.path;
  // An uncompressed stream, so that each piece can be passed on as it comes.
  upstream.headers = {{"Accept", "text/event-stream, application/json"}, {"Accept-Encoding", "identity"}};
  upstream.body = completionRequest(request, settings.model).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  upstream.set_header("Content-Type", "application/json");
  upstream.response_handler = [&](const httplib::Response& response) {
    if (cancelled()) return false;
    lastHeard = Clock::now();
    status = response.status;
    if (status < 200 || status >= 300) return false;  // an error body is not read
    const auto type = response.get_header_value("Content-Type");
    wholeBody = type.find("application/json") != std::string::npos;
    unexpectedType = !wholeBody && !type.empty() && type.find("text/event-stream") == std::string::npos;
    return !unexpectedType;
  };
  upstream.content_receiver = [&](const char* data, std::size_t length, std::uint64_t, std::uint64_t) {
    if (cancelled()) return false;
    lastHeard = Clock::now();
    if (lastHeard - started > settings.totalTimeout) {
      pastDeadline = true;
      return false;
    }
    if (wholeBody) {
      body.append(data, length);
      return body.size() <= kMaxWholeBody;
    }
    return stream.feed(std::string_view(data, length), std::ref(sink));
  };

  httplib::Response response;
  auto error = httplib::Error::Success;
  const bool received = client.send(upstream, response, error);

  if (sink.listenerGone() || cancelled()) return failure(kRequesterGone, "");
  if (sink.cut()) return std::nullopt;
  if (pastDeadline) return failure(504, messages::kTimeout);
  if (status != 0 && (status < 200 || status >= 300)) return upstreamStatusFailure(status);
  if (unexpectedType || stream.failed() || (wholeBody && body.size() > kMaxWholeBody)) {
    return failure(502, messages::kUnreadable);
  }
  if (!received) {
    switch (error) {
      case httplib::Error::Connection:
      case httplib::Error::ConnectionTimeout:
      case httplib::Error::Write:
        return failure(502, messages::kUnreachable);
      case httplib::Error::SSLConnection:
      case httplib::Error::SSLLoadingCerts:
      case httplib::Error::SSLServerVerification:
        return failure(502, messages::kSecureConnection);
      case httplib::Error::Read: {
        // The library reports a read time-out and a closed connection alike;
        // a time-out is the one that waited out the whole idle period.
        const auto quiet = Clock::now() - lastHeard;
        if (quiet >= readTimeout * 9 / 10) return failure(504, messages::kTimeout);
        return failure(502, sink.produced() || status != 0 ? messages::kCut : messages::kUnreachable);
      }
      default:
        return failure(502, messages::kUnreadable);
    }
  }

  if (wholeBody) {
    const auto text = completionText(body);
    if (!text) return failure(502, messages::kUnreadable);
    if (!text->empty()) sink(*text);
    if (sink.listenerGone()) return failure(kRequesterGone, "");
  } else {
    if (!stream.finish(std::ref(sink))) {
      if (sink.listenerGone()) return failure(kRequesterGone, "");
      if (sink.cut()) return std::nullopt;
      return failure(502, messages::kUnreadable);
    }
    if (!stream.complete()) return failure(502, messages::kCut);
  }
  if (!sink.produced()) return failure(502, messages::kEmpty);
  return std::nullopt;
}

}  // namespace pilvo
