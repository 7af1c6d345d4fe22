/*
 * Relays a chat to a chat-completions endpoint and hands each piece of the answer to the caller's
 * listener. The answer arrives either as an event stream, fed piece by piece through
 * CompletionStream into an AnswerSink, or as a whole JSON body collected up to a size limit.
 * AnswerSink counts UTF-16 units and cuts the answer at kMaxAnswerUnits with an ellipsis. After
 * the call, the result is decided in this order: a lost listener, a cut answer, a call failure,
 * then the parsed body. nullopt means success.
 */
#include "server/model_relay.hpp"

#include "server/chat_prompt.hpp"
#include "server/completion_stream.hpp"

#include <string_view>

namespace pilvo {

const UpstreamTexts kModelTexts{
    "Model bahasa",
    "Model bahasa lokal tidak dapat dihubungi. Pastikan servernya berjalan di alamat --model-url, lalu coba lagi.",
    "Model bahasa terlalu lama menjawab. Coba lagi, atau pakai model yang lebih ringan.",
    "Model bahasa menolak kunci API. Periksa PILVO_MODEL_API_KEY.",
    "Model bahasa tidak ditemukan. Periksa alamat --model-url dan nama model --model.",
    "Model bahasa sedang sibuk. Coba lagi sebentar lagi.",
    "Jawaban model bahasa tidak dapat dibaca. Pastikan --model-url menunjuk API chat-completions yang kompatibel "
    "dengan OpenAI.",
    "Jawaban model bahasa terputus. Coba kirim ulang.",
    "Model bahasa tidak memberi jawaban. Coba lagi.",
    "Sambungan aman ke model bahasa gagal. Periksa sertifikat servernya dan alamat --model-url.",
};

namespace {

// A whole (not streamed) answer larger than this is not a chat answer.
constexpr std::size_t kMaxWholeBody = 1024 * 1024;

// UTF-16 units of one UTF-8 sequence starting with `lead`: code points above
// U+FFFF (four-byte sequences) take two.
std::size_t unitsOf(unsigned char lead) { return lead >= 0xF0 ? 2 : 1; }
// UTF-8 continuation bytes have the form 10xxxxxx and start no character.
bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Counts only lead bytes: "é" (C3 A9) is 1 unit, and a four-byte character starting with F0 is 2.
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

// Hands text on while counting it against the answer limit.
class AnswerSink {
 public:
  explicit AnswerSink(const std::function<bool(const std::string&)>& listener) : listener_(listener) {}

  // With units_ at limit minus 2 and a piece of 5 units, the piece is cut to a 2-unit prefix plus
  // "…". The sink then returns false, so the feed stops.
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

  // Held by reference, so the listener must outlive the sink, as onText does in relayChat.
  const std::function<bool(const std::string&)>& listener_;
  std::size_t units_ = 0;
  bool produced_ = false;
  bool cut_ = false;
  bool listenerGone_ = false;
};

}  // namespace

std::optional<RelayFailure> relayChat(const UpstreamSettings& settings, const ChatRequest& request,
                                      const std::function<bool(const std::string& text)>& onText,
                                      const Cancellation* cancellation) {
  bool wholeBody = false;
  bool unexpectedType = false;  // neither a stream nor JSON: not a chat API
  std::string body;
  CompletionStream stream;
  AnswerSink sink(onText);
  const RelayFailure requesterGone{kRequesterGone, ""};

  httplib::Request upstream;
  upstream.method = "POST";
  // An uncompressed stream, so that each piece can be passed on as it comes.
  upstream.headers = {{"Accept", "text/event-stream, application/json"}, {"Accept-Encoding", "identity"}};
  // With the replace handler, invalid UTF-8 in the prompt becomes replacement characters instead
  // of throwing.
  upstream.body = completionRequest(request, settings.model).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  upstream.set_header("Content-Type", "application/json");
  UpstreamCall call(settings, cancellation);
  call.send(
      std::move(upstream),
      [&](const httplib::Response& response) {
        const auto type = response.get_header_value("Content-Type");
        wholeBody = type.find("application/json") != std::string::npos;
        // JSON means a whole body. An event stream, or no type at all, is read as a stream. Any
        // other type returns false and ends the transfer.
        unexpectedType = !wholeBody && !type.empty() && type.find("text/event-stream") == std::string::npos;
        return !unexpectedType;
      },
      [&](const char* data, std::size_t length) {
        if (wholeBody) {
          body.append(data, length);
          return body.size() <= kMaxWholeBody;
        }
        return stream.feed(std::string_view(data, length), std::ref(sink));
      });

  if (sink.listenerGone()) return requesterGone;
  // A cut answer counts as success unless the call itself was cancelled.
  if (sink.cut() && !call.cancelled()) return std::nullopt;
  const bool unreadable = unexpectedType || stream.failed() || (wholeBody && body.size() > kMaxWholeBody);
  if (auto failure = call.failure(kModelTexts, unreadable, sink.produced())) return failure;

  if (wholeBody) {
    const auto text = completionText(body);
    if (!text) return RelayFailure{502, kModelTexts.unreadable};
    // An empty completion is not passed on, so it ends at the empty-answer failure below.
    if (!text->empty()) sink(*text);
    if (sink.listenerGone()) return requesterGone;
  } else {
    // finish hands on what the stream still buffers. Failing here means a lost listener, a cut, or
    // an unreadable stream.
    if (!stream.finish(std::ref(sink))) {
      if (sink.listenerGone()) return requesterGone;
      if (sink.cut()) return std::nullopt;
      return RelayFailure{502, kModelTexts.unreadable};
    }
    // A stream that parsed but never completed was broken off.
    if (!stream.complete()) return RelayFailure{502, kModelTexts.cut};
  }
  if (!sink.produced()) return RelayFailure{502, kModelTexts.empty};
  return std::nullopt;
}

}  // namespace pilvo
