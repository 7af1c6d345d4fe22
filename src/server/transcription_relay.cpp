/*
 * Relays a recording to a transcription server and returns its transcript. transcriptionRequest
 * wraps the PCM samples in a WAV head and builds a multipart/form-data body around them.
 * UpstreamCall sends that body and streams the answer into a string capped at kMaxAnswerBytes, and
 * transcriptText reads the trimmed transcript out of it. Failures are checked in order: what
 * UpstreamCall reports, then an empty body, then an answer that is not the expected JSON.
 */
#include "server/transcription_relay.hpp"

#include "core/digest.hpp"
#include "server/wav.hpp"

namespace pilvo {

// The texts follow the fields of UpstreamTexts in order: name, unreachable, timeout, rejectedKey,
// notFound, busy, unreadable, cut, empty, secureConnection.
const UpstreamTexts kTranscriptionServerTexts{
    "Server transkripsi",
    "Server transkripsi tidak dapat dihubungi. Pastikan servernya berjalan di alamat --transcribe-url, lalu coba "
    "lagi.",
    "Server transkripsi terlalu lama menjawab. Coba lagi dengan ucapan yang lebih pendek, atau pakai model yang lebih "
    "ringan.",
    "Server transkripsi menolak kunci API. Periksa PILVO_TRANSCRIBE_API_KEY.",
    "Server transkripsi tidak ditemukan. Periksa alamat --transcribe-url dan nama model --transcribe-model.",
    "Server transkripsi sedang sibuk. Coba lagi sebentar lagi.",
    "Jawaban server transkripsi tidak dapat dibaca. Pastikan --transcribe-url menunjuk API audio/transcriptions yang "
    "kompatibel dengan OpenAI.",
    "Jawaban server transkripsi terputus. Coba lagi.",
    "Server transkripsi tidak memberi jawaban. Coba lagi.",
    "Sambungan aman ke server transkripsi gagal. Periksa sertifikat servernya dan alamat --transcribe-url.",
};

const char* const kDefaultTranscriptionModel = "whisper-1";

namespace {

// A transcript of half a minute is a few hundred bytes.
constexpr std::size_t kMaxAnswerBytes = 1024 * 1024;

// A form field, in multipart/form-data.
std::string formField(const std::string& boundary, const std::string& name, const std::string& value) {
  // Each part opens with "--" and the boundary, then its header, a blank line and the value; the
  // caller appends the closing "--boundary--".
  return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

httplib::Request transcriptionRequest(const UpstreamSettings& settings, const TranscriptionRequest& request) {
  const auto file = wavHead(request.samples.size(), kRecordingRate) + request.samples;
  // A boundary must not occur in what it separates.
  std::string boundary;
  // The loop draws a new boundary whenever the WAV bytes happen to contain the current one, since
  // a boundary inside the file would cut the part short.
  do {
    boundary = "pilvo-" + hexEncode(randomBytes(12));
  } while (file.find(boundary) != std::string::npos);

  httplib::Request upstream;
  upstream.method = "POST";
  upstream.headers = {{"Accept", "application/json"}, {"Accept-Encoding", "identity"}};
  upstream.body = formField(boundary, "model", settings.model.empty() ? kDefaultTranscriptionModel : settings.model) +
                  formField(boundary, "language", "id") + formField(boundary, "response_format", "json") + "--" +
                  boundary +
                  "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"ucapan.wav\"\r\n"
                  "Content-Type: audio/wav\r\n\r\n" +
                  file + "\r\n--" + boundary + "--\r\n";
  upstream.set_header("Content-Type", "multipart/form-data; boundary=" + boundary);
  return upstream;
}

}  // namespace

std::variant<std::string, RelayFailure> relayTranscription(const UpstreamSettings& settings,
                                                           const TranscriptionRequest& request,
                                                           const Cancellation* cancellation) {
  std::string body;
  UpstreamCall call(settings, cancellation);
  // Every success head is accepted, and the body handler stops reading once the collected body
  // passes the limit, so the body ends at most one piece over it.
  call.send(
      transcriptionRequest(settings, request), [](const httplib::Response&) { return true; },
      [&body](const char* data, std::size_t length) {
        body.append(data, length);
        return body.size() <= kMaxAnswerBytes;
      });
  // An oversized answer is reported as unreadable, and a non-empty body counts as heard, so a
  // connection broken after some bytes reads as a cut answer rather than an unreachable server.
  const bool tooLarge = body.size() > kMaxAnswerBytes;
  if (auto failure = call.failure(kTranscriptionServerTexts, tooLarge, !body.empty())) return *failure;
  if (body.empty()) return RelayFailure{502, kTranscriptionServerTexts.empty};
  auto text = transcriptText(body);
  if (!text) return RelayFailure{502, kTranscriptionServerTexts.unreadable};
  return std::move(*text);
}

}  // namespace pilvo
