/*
 * Builds the local API's answers. apiAnswer sets the headers that every answer carries, and the
 * JSON, message and busy answers are layered on top of it. streamAnswer runs a streamed answer's
 * work and writes its last line. WorkPlace counts occupied places in the shared atomic counter of
 * a WorkPlaces.
 */
#include "server/api_answers.hpp"

#include <exception>
#include <utility>

namespace pilvo {

std::string compactJson(const nlohmann::json& value) {
  // An indent of -1 gives single-line output, and the replace handler substitutes invalid UTF-8
  // instead of throwing.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

ApiResponse apiAnswer(int status, std::string contentType, std::string body) {
  ApiResponse response;
  response.status = status;
  response.contentType = std::move(contentType);
  response.headers = {{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}};
  response.body = std::move(body);
  return response;
}

ApiResponse jsonAnswer(int status, const nlohmann::json& body) {
  return apiAnswer(status, "application/json; charset=utf-8", compactJson(body));
}

ApiResponse messageAnswer(int status, const std::string& text) { return jsonAnswer(status, {{"message", text}}); }

ApiResponse busyAnswer(const std::string& text) {
  auto busy = messageAnswer(503, text);
  busy.headers.emplace_back("Retry-After", "2");
  return busy;
}

bool writeJsonLine(BodyWriter& writer, const nlohmann::json& line) { return writer.write(compactJson(line) + "\n"); }

void streamAnswer(BodyWriter& writer, const std::function<std::optional<RelayFailure>()>& work,
                  const char* failedText, const std::function<void()>& finish) {
  std::optional<RelayFailure> failure;
  try {
    failure = work();
  } catch (const std::exception&) {
    failure = RelayFailure{500, failedText};
  }
  // A 499 failure writes nothing, because no one is left to read it.
  if (failure && failure->status == kRequesterGone) return;
  if (failure) {
    writeJsonLine(writer, {{"error", failure->message}});
  } else {
    finish();
  }
}

// The compare-exchange loop reloads `current` on each failed exchange. With a limit of 2 and 2
// places already taken, it returns nullopt without incrementing.
std::optional<WorkPlace> WorkPlace::take(const std::shared_ptr<WorkPlaces>& places) {
  auto current = places->taken.load();
  do {
    if (current >= places->limit) return std::nullopt;
  } while (!places->taken.compare_exchange_weak(current, current + 1));
  return WorkPlace(places);
}

WorkPlace::~WorkPlace() {
  // A moved-from WorkPlace holds no pointer, so only the last owner gives the place back.
  if (places_) --places_->taken;
}

}  // namespace pilvo
