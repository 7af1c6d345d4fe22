#pragma once

#include "server/api_exchange.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pilvo {

// The content type of streamed answers: one JSON object per line.
inline constexpr const char* kNdjsonType = "application/x-ndjson; charset=utf-8";

// The JSON text of `value` on one line, invalid UTF-8 replaced.
std::string compactJson(const nlohmann::json& value);

// An answer with the headers every local API answer carries: never cached,
// never sniffed.
ApiResponse apiAnswer(int status, std::string contentType, std::string body);
ApiResponse jsonAnswer(int status, const nlohmann::json& body);
// A failure the page shows: {"message": text}.
ApiResponse messageAnswer(int status, const std::string& text);
// 503 with the text and a Retry-After of two seconds.
ApiResponse busyAnswer(const std::string& text);

// Writes one line of a streamed answer; false once the reader has gone.
bool writeJsonLine(BodyWriter& writer, const nlohmann::json& line);

// Why an answer ended early: the HTTP status that fits when nothing has been
// sent yet, and the Indonesian text for the page.
struct RelayFailure {
  int status = 502;
  std::string message;
};

// The failure's status when the page has gone: nobody reads its message.
inline constexpr int kRequesterGone = 499;

// Runs the work that writes a streamed answer's lines, then ends the stream:
// with {"error": …} when the work failed, with nothing more when the page has
// gone, else with `finish` (which writes the last line). An exception from
// the work ends the stream with `failedText`: nothing may escape into the
// transport's writing loop.
void streamAnswer(BodyWriter& writer, const std::function<std::optional<RelayFailure>()>& work,
                  const char* failedText, const std::function<void()>& finish);

// A limited number of places for long work (a chat with the model, a speech,
// a transcription).
struct WorkPlaces {
  explicit WorkPlaces(std::size_t limit) : limit(limit) {}
  const std::size_t limit;
  std::atomic<std::size_t> taken{0};
};

// One of the places, given back when the work is over (or was never
// started). Moved into the answer that streams, it lives as long as that.
class WorkPlace {
 public:
  // nullopt when every place is taken.
  static std::optional<WorkPlace> take(const std::shared_ptr<WorkPlaces>& places);
  WorkPlace(WorkPlace&& other) noexcept : places_(std::move(other.places_)) {}
  WorkPlace& operator=(WorkPlace&&) = delete;
  WorkPlace(const WorkPlace&) = delete;
  ~WorkPlace();

 private:
  explicit WorkPlace(std::shared_ptr<WorkPlaces> places) : places_(std::move(places)) {}
  std::shared_ptr<WorkPlaces> places_;
};

}  // namespace pilvo
