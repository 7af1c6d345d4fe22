/*
 * Answers the speech path in one of four ways, chosen by whether a speech server is configured and
 * whether the page asked to stream. The body is parsed and a WorkPlace taken before any synthesis,
 * and each successful answer names its voice in kVoiceProviderHeader. File answers are complete
 * when answerSpeech returns; a streamed answer moves the request, work place and cancellation into
 * a shared StreamedSpeech that the response's stream function runs later.
 */
#include "server/speech_service.hpp"

#include "server/request_body.hpp"
#include "server/speech_relay.hpp"
#include "server/speech_synthesizer.hpp"
#include "server/wav.hpp"

#include <utility>

namespace pilvo {

const char* const kVoiceProviderHeader = "X-Pilvo-Voice-Provider";
const char* const kSpeechBusyMessage = "Pilvo sedang menyiapkan beberapa suara sekaligus. Coba lagi sebentar lagi.";

namespace {

constexpr const char* kSpeechFailed = "Suara belum dapat dibuat. Coba lagi.";
constexpr const char* kNoAudio = "Suara lokal tidak menghasilkan audio untuk teks ini.";

// A speech that streams while it is made.
struct StreamedSpeech {
  UpstreamSettings server;  // not configured: eSpeak NG speaks
  SpeechRequest request;
  WorkPlace place;
  std::shared_ptr<Cancellation> cancellation;

  // Both sources write through the same PcmLines; a run that ends without failure but made no
  // audio becomes a 500 so the stream does not end silently.
  void run(BodyWriter& writer) const {
    PcmLines lines(writer);
    const SampleSink sink = [&lines](std::string_view samples, int rate) { return lines.write(samples, rate); };
    streamAnswer(
        writer,
        [&]() -> std::optional<RelayFailure> {
          auto failure = server.configured() ? relaySpeechStream(server, request, sink, cancellation.get())
                                             : synthesizeSpeech(request.text, request.voice, sink, *cancellation);
          if (!failure && lines.audioBytes() == 0) return RelayFailure{500, kNoAudio};
          return failure;
        },
        kSpeechFailed, [&lines] { lines.finish(); });
  }
};

ApiResponse withProvider(ApiResponse response, const std::string& provider) {
  response.headers.emplace_back(kVoiceProviderHeader, provider);
  return response;
}

// Gathers every piece before answering, since the WAV head needs the total size; every piece of
// one speech carries the engine's one rate, so keeping the last suffices.
ApiResponse localFile(const SpeechRequest& request, const Cancellation& cancellation) {
  std::string samples;
  int rate = 0;
  const auto failure = synthesizeSpeech(
      request.text, request.voice,
      [&](std::string_view piece, int pieceRate) {
        samples.append(piece);
        rate = pieceRate;
        return true;
      },
      cancellation);
  if (failure) return messageAnswer(failure->status, failure->message);
  if (samples.empty()) return messageAnswer(500, kNoAudio);
  return withProvider(apiAnswer(200, "audio/wav", wavHead(samples.size(), rate) + samples), kLocalVoiceProvider);
}

ApiResponse serverFile(const UpstreamSettings& server, const SpeechRequest& request, const Cancellation& cancellation) {
  auto relayed = relaySpeechFile(server, request, &cancellation);
  if (const auto* failure = std::get_if<RelayFailure>(&relayed)) return messageAnswer(failure->status, failure->message);
  auto& file = std::get<SpeechFile>(relayed);
  return withProvider(apiAnswer(200, std::move(file.contentType), std::move(file.bytes)),
                      speechServerProvider(server));
}

}  // namespace

ApiResponse answerSpeech(const UpstreamService& service, const ApiRequest& exchange) {
  SpeechRequest request;
  try {
    request = parseSpeechRequest(exchange.body);
  } catch (const ApiInputError& error) {
    return messageAnswer(error.status(), error.what());
  }
  // Input errors are answered before a place is taken, so malformed requests never count against
  // the busy limit.
  auto place = WorkPlace::take(service.places);
  if (!place) return busyAnswer(kSpeechBusyMessage);
  const auto& server = service.server;
  if (!request.stream) {
    return server.configured() ? serverFile(server, request, *exchange.cancellation)
                               : localFile(request, *exchange.cancellation);
  }
  const auto provider = server.configured() ? speechServerProvider(server) : std::string(kLocalVoiceProvider);
  // The shared_ptr keeps the request, the place and the cancellation alive for as long as the
  // response's stream function, after answerSpeech has returned.
  auto streamed = std::make_shared<StreamedSpeech>(
      StreamedSpeech{server, std::move(request), std::move(*place), exchange.cancellation});
  auto response = withProvider(apiAnswer(200, kNdjsonType, ""), provider);
  response.stream = [streamed](BodyWriter& writer) { streamed->run(writer); };
  return response;
}

}  // namespace pilvo
