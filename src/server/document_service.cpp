/*
 * Answers one document-reading request. It parses the body and takes one of the service's shared
 * work places, answering busy when none is free. It reads the bytes in a worker process and turns
 * the text into a receipt result by rules. When a model is configured, the model may fill that
 * result in within what is left of the whole-answer budget. Each failure returns at once as a
 * message answer with the status its step chose.
 */
#include "server/document_service.hpp"

#include "server/document_model.hpp"
#include "server/document_request.hpp"
#include "server/document_worker.hpp"
#include "server/receipt_rules.hpp"
#include "server/request_body.hpp"

#include <algorithm>

namespace pilvo {

const char* const kDocumentBusyMessage = "Pilvo sedang membaca beberapa berkas sekaligus. Coba lagi sebentar lagi.";
const char* const kNothingReadMessage =
    "Tulisan pada berkas belum terbaca. Gunakan foto yang lebih terang dan tajam, atau isi manual.";

namespace {

using Clock = std::chrono::steady_clock;

// The page gives up after 30 s, upload included: the model gets what the
// reading left of this, and never more than its own limit.
constexpr std::chrono::milliseconds kWholeAnswer{28000};

}  // namespace

ApiResponse answerDocument(const DocumentService& service, const ApiRequest& exchange) {
  const auto started = Clock::now();
  DocumentToRead request;
  try {
    request = parseDocumentRequest(exchange.body);
  } catch (const ApiInputError& error) {
    return messageAnswer(error.status(), error.what());
  }
  // The place stays in scope until return, so it covers the model call as well as the reading.
  const auto place = WorkPlace::take(service.places);
  if (!place) return busyAnswer(kDocumentBusyMessage);

  const auto read = readInWorker(service.program, request.bytes, service.limit, exchange.cancellation.get());
  if (const auto* failure = std::get_if<RelayFailure>(&read)) return messageAnswer(failure->status, failure->message);
  const auto& text = std::get<std::string>(read);
  // 422: the worker ran and answered, but its text holds nothing but blanks.
  if (isBlank(text)) return messageAnswer(422, kNothingReadMessage);

  auto result = readReceiptText(text);
  if (service.model.configured()) {
    // The shared settings are const, so the timeout is cut on a per-request copy.
    auto model = service.model;
    // Time already spent counts. If parsing and reading took 22000 ms, 6000 ms are left and a 10 s
    // model timeout becomes 6 s. Past 28000 ms the count is not positive and the rule result is
    // answered alone.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kWholeAnswer - (Clock::now() - started));
    model.totalTimeout = std::min(model.totalTimeout, left);
    if (model.totalTimeout.count() > 0) {
      // When the model yields nothing usable, the rule-based result stands.
      if (auto filled = relayDocumentReading(model, result["text"].get<std::string>(), request.summary, result,
                                             exchange.cancellation.get())) {
        result = std::move(*filled);
      }
    }
  }
  return jsonAnswer(200, result);
}

}  // namespace pilvo
