/*
 * Relays one speech request to an OpenAI-compatible audio/speech server in two ways.
 * relaySpeechStream parses the WAV body piece by piece with WavReader, mixes its frames to mono
 * with Downmix and hands them to the caller's sink as they arrive; relaySpeechFile buffers the
 * server's audio unchanged. Both send the same JSON request built by speechRequest through
 * UpstreamCall and pass kSpeechServerTexts to call.failure, with their own checks deciding what
 * counts as unreadable or empty.
 */
#include "server/speech_relay.hpp"

#include "server/wav.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>

namespace pilvo {

// Positional: the entries follow UpstreamTexts' member order, and the streaming relay also reads
// .unreadable and .empty directly.
const UpstreamTexts kSpeechServerTexts{
    "Server suara",
    "Server suara tidak dapat dihubungi. Pastikan servernya berjalan di alamat --speech-url, lalu coba lagi.",
    "Server suara terlalu lama menjawab. Coba lagi, atau pakai suara yang lebih ringan.",
    "Server suara menolak kunci API. Periksa PILVO_SPEECH_API_KEY.",
    "Server suara tidak ditemukan. Periksa alamat --speech-url dan nama model --speech-model.",
    "Server suara sedang sibuk. Coba lagi sebentar lagi.",
    "Audio dari server suara tidak dapat dibaca. Pastikan --speech-url menunjuk API audio/speech yang kompatibel "
    "dengan OpenAI dan memberi WAV 16-bit.",
    "Audio dari server suara terputus. Coba lagi.",
    "Server suara tidak memberi audio. Coba lagi.",
    "Sambungan aman ke server suara gagal. Periksa sertifikat servernya dan alamat --speech-url.",
};

const char* const kDefaultSpeechModel = "tts-1";

namespace {

// A whole file larger than this is not one part of a reply.
constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

// The voices every OpenAI-compatible server knows by name (servers of other
// voices map these to their own).
const char* serverVoice(SpeechVoice voice) { return voice == SpeechVoice::Bright ? "nova" : "alloy"; }

// The replace error handler keeps invalid UTF-8 in the page's text from throwing while the body is
// serialized. The identity encoding asks for raw bytes, since they go straight to WavReader or to
// the page.
httplib::Request speechRequest(const UpstreamSettings& settings, const SpeechRequest& request) {
  httplib::Request upstream;
  upstream.method = "POST";
  upstream.headers = {{"Accept", "audio/wav, audio/*"}, {"Accept-Encoding", "identity"}};
  upstream.body = nlohmann::json{{"model", settings.model.empty() ? kDefaultSpeechModel : settings.model},
                                 {"input", request.text},
                                 {"voice", serverVoice(request.voice)},
                                 {"response_format", "wav"}}
                      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  upstream.set_header("Content-Type", "application/json");
  return upstream;
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Mixes frames of two or more 16-bit channels down to their mean, keeping an
// unfinished frame for the next piece.
class Downmix {
 public:
  explicit Downmix(int channels) : channels_(static_cast<std::size_t>(channels)) {}

  // With one channel the bytes pass through unbuffered. Otherwise only whole frames are mixed:
  // with two channels a frame is four bytes, so a ten-byte piece yields two mono samples and
  // leaves two bytes in rest_. Samples are little-endian, and the mean truncates toward zero, so
  // -3 and 0 give -1.
  std::string operator()(std::string_view bytes) {
    if (channels_ == 1) return std::string(bytes);
    rest_.append(bytes);
    const auto frameBytes = channels_ * 2;
    const auto frames = rest_.size() / frameBytes;
    std::string mono;
    mono.reserve(frames * 2);
    for (std::size_t frame = 0; frame < frames; ++frame) {
      std::int32_t sum = 0;
      for (std::size_t channel = 0; channel < channels_; ++channel) {
        const auto at = frame * frameBytes + channel * 2;
        sum += static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned char>(rest_[at]) |
                                                                    (static_cast<unsigned char>(rest_[at + 1]) << 8)));
      }
      const auto mean = static_cast<std::uint16_t>(static_cast<std::int16_t>(sum / static_cast<std::int32_t>(channels_)));
      mono.push_back(static_cast<char>(mean & 0xFF));
      mono.push_back(static_cast<char>(mean >> 8));
    }
    rest_.erase(0, frames * frameBytes);
    return mono;
  }

 private:
  std::size_t channels_;
  std::string rest_;
};

}  // namespace

// The name goes into a response header, so only printable ASCII up to 100 bytes is used: "tts-1"
// is kept, while an empty name or one with a non-ASCII byte becomes the general name.
std::string speechServerProvider(const UpstreamSettings& settings) {
  const auto& model = settings.model;
  const bool fitsHeader = !model.empty() && model.size() <= 100 &&
                          std::all_of(model.begin(), model.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7f; });
  return fitsHeader ? model : "server suara";
}

std::optional<RelayFailure> relaySpeechStream(const UpstreamSettings& settings, const SpeechRequest& request,
                                              const SampleSink& onSamples, const Cancellation* cancellation) {
  WavReader reader;
  std::optional<Downmix> downmix;
  int rate = 0;
  bool unreadable = false;  // not audio, not 16-bit PCM, a rate the page cannot play, or too long
  bool listenerGone = false;
  std::size_t bodyBytes = 0;
  std::size_t audioBytes = 0;

  UpstreamCall call(settings, cancellation);
  call.send(
      speechRequest(settings, request),
      [&](const httplib::Response& response) {
        const auto type = response.get_header_value("Content-Type");
        unreadable = !type.empty() && !startsWith(type, "audio/") && !startsWith(type, "application/octet-stream");
        return !unreadable;
      },
      [&](const char* data, std::size_t length) {
        bodyBytes += length;
        const bool more = reader.feed(
            std::string_view(data, length),
            [&](const WavReader::Format& format) {
              // The format arrives before any samples, so rate and downmix are set before the data
              // callback dereferences downmix; a rate isStreamRate refuses stops the body.
              if (!isStreamRate(format.rate)) return false;
              rate = format.rate;
              downmix.emplace(format.channels);
              return true;
            },
            [&](std::string_view bytes) {
              const auto mono = (*downmix)(bytes);
              audioBytes += mono.size();
              if (audioBytes > kMaxStreamAudioBytes) return false;
              listenerGone = !mono.empty() && !onSamples(mono, rate);
              return !listenerGone;
            });
        // Any stop the sink did not cause counts as unreadable: a refused format, too much audio,
        // or anything else that made WavReader stop.
        unreadable = !more && !listenerGone;
        return more;
      });

  // Checked before call.failure so a listener that left is reported as kRequesterGone, whatever
  // the cut-off call looks like.
  if (listenerGone) return RelayFailure{kRequesterGone, ""};
  if (auto failure = call.failure(kSpeechServerTexts, unreadable, audioBytes > 0)) return failure;
  // A file that ends before its samples begin is no WAV file; one without
  // samples (or no body at all) is no speech.
  if (audioBytes == 0) {
    // A body holding only a WAV header that breaks off before its data is unreadable; an empty
    // body, or a data chunk with no samples, is empty.
    return RelayFailure{502, bodyBytes > 0 && !reader.inData() ? kSpeechServerTexts.unreadable
                                                                : kSpeechServerTexts.empty};
  }
  // A data length that promised more than came is not held against a body
  // that ended properly: servers that stream guess it.
  return std::nullopt;
}

std::variant<SpeechFile, RelayFailure> relaySpeechFile(const UpstreamSettings& settings, const SpeechRequest& request,
                                                       const Cancellation* cancellation) {
  SpeechFile file;
  bool unreadable = false;
  UpstreamCall call(settings, cancellation);
  call.send(
      speechRequest(settings, request),
      [&](const httplib::Response& response) {
        file.contentType = response.get_header_value("Content-Type");
        // Unlike the stream, this path needs an explicit audio/ type, because the type is handed
        // to the page as the answer's Content-Type.
        unreadable = !startsWith(file.contentType, "audio/");
        return !unreadable;
      },
      [&](const char* data, std::size_t length) {
        file.bytes.append(data, length);
        unreadable = file.bytes.size() > kMaxFileBytes;
        return !unreadable;
      });
  if (auto failure = call.failure(kSpeechServerTexts, unreadable, !file.bytes.empty())) return *failure;
  if (file.bytes.empty()) return RelayFailure{502, kSpeechServerTexts.empty};
  return file;
}

}  // namespace pilvo
