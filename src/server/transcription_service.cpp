/*
 * Answers the transcribe path in order: an unconfigured server gives 503, a malformed body its own
 * status, no free place a busy answer, then either the relay's failure or the transcript as
 * {"text": …}.
 */
#include "server/transcription_service.hpp"

#include "server/request_body.hpp"
#include "server/transcription_relay.hpp"

namespace pilvo {

const char* const kNoTranscriptionServerMessage =
    "Pengenalan suara di komputer ini belum disiapkan. Jalankan server transkripsi yang kompatibel dengan OpenAI "
    "(misalnya whisper.cpp), lalu berikan alamatnya dengan --transcribe-url atau PILVO_TRANSCRIBE_URL.";
const char* const kTranscriptionBusyMessage =
    "Pilvo sedang mengubah beberapa ucapan menjadi teks sekaligus. Coba lagi sebentar lagi.";

ApiResponse answerTranscription(const UpstreamService& service, const ApiRequest& exchange) {
  if (!service.server.configured()) return messageAnswer(503, kNoTranscriptionServerMessage);
  TranscriptionRequest request;
  try {
    request = parseTranscriptionRequest(exchange.body);
  } catch (const ApiInputError& error) {
    return messageAnswer(error.status(), error.what());
  }
  // Parsing comes first, so a malformed body never takes one of the service's places; place lives
  // until the function returns, across the whole relay.
  const auto place = WorkPlace::take(service.places);
  if (!place) return busyAnswer(kTranscriptionBusyMessage);
  const auto relayed = relayTranscription(service.server, request, exchange.cancellation.get());
  if (const auto* failure = std::get_if<RelayFailure>(&relayed)) return messageAnswer(failure->status, failure->message);
  return jsonAnswer(200, {{"text", std::get<std::string>(relayed)}});
}

}  // namespace pilvo
