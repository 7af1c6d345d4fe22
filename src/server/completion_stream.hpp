#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pilvo {

// Reads a streamed chat completion (server-sent events whose data are JSON
// chunks with choices[0].delta.content, ended by "[DONE]") in pieces of any
// size, and hands on each piece of answer text as soon as its event is
// complete.
class CompletionStream {
 public:
  using TextSink = std::function<bool(const std::string& text)>;

  // Returns false when reading should stop: the sink refused a piece, or the
  // data cannot be read (failed() then tells which).
  bool feed(std::string_view bytes, const TextSink& sink);
  // Reads an event left without its closing blank line when the body ends.
  bool finish(const TextSink& sink);

  // "[DONE]" or a finish reason arrived.
  bool complete() const { return complete_; }
  // The data were not a completion stream, or the model reported an error.
  bool failed() const { return failed_; }

 private:
  bool line(std::string_view line, const TextSink& sink);
  bool dispatch(const TextSink& sink);

  std::string pending_;  // an unfinished line
  std::string data_;     // the data lines of the current event
  bool hasData_ = false;
  bool complete_ = false;
  bool failed_ = false;
};

// The answer text of a whole (not streamed) completion body, if it is one.
std::optional<std::string> completionText(std::string_view body);

}  // namespace pilvo
