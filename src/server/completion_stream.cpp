/*
 * Reads server-sent events in pieces. feed() splits bytes into lines and keeps a partial line in
 * pending_ between calls. line() gathers an event's data fields, and a blank line makes dispatch()
 * parse them as JSON and pass the first choice's text to the sink. finish() flushes what remains
 * when the body ends. completionText reads the same choice shape from a whole, non-streamed body.
 */
#include "server/completion_stream.hpp"

#include <nlohmann/json.hpp>

namespace pilvo {
namespace {

// No event of a chat stream comes near this; a longer line means the body is
// something else.
constexpr std::size_t kMaxLine = 1024 * 1024;

const nlohmann::json* firstChoice(const nlohmann::json& chunk) {
  const auto choices = chunk.find("choices");
  // Gives null unless choices is a non-empty array whose first element is an object.
  if (choices == chunk.end() || !choices->is_array() || choices->empty() || !(*choices)[0].is_object()) return nullptr;
  return &(*choices)[0];
}

// choices[0].delta.content, or .message.content / .text from servers that
// send whole messages.
std::optional<std::string> choiceText(const nlohmann::json& choice) {
  // delta is tried before message, and a bare text field last; the first string content found
  // wins.
  for (const char* holder : {"delta", "message"}) {
    const auto part = choice.find(holder);
    if (part == choice.end() || !part->is_object()) continue;
    const auto content = part->find("content");
    if (content != part->end() && content->is_string()) return content->get<std::string>();
  }
  const auto text = choice.find("text");
  if (text != choice.end() && text->is_string()) return text->get<std::string>();
  return std::nullopt;
}

}  // namespace

bool CompletionStream::feed(std::string_view bytes, const TextSink& sink) {
  while (!bytes.empty()) {
    const auto end = bytes.find('\n');
    if (end == std::string_view::npos) {
      pending_.append(bytes);
      // The limit applies only to a line still waiting for its newline, so the buffer cannot grow
      // past about 1 MiB.
      if (pending_.size() > kMaxLine) {
        failed_ = true;
        return false;
      }
      return true;
    }
    pending_.append(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
    std::string current;
    // Swapping leaves pending_ empty for the next line and moves the text without copying it.
    current.swap(pending_);
    // A CR before the LF is removed, so CRLF streams read the same as LF ones.
    if (!current.empty() && current.back() == '\r') current.pop_back();
    if (!line(current, sink)) return false;
  }
  return true;
}

bool CompletionStream::finish(const TextSink& sink) {
  if (!pending_.empty()) {
    std::string current;
    current.swap(pending_);
    if (!line(current, sink)) return false;
  }
  return dispatch(sink);
}

bool CompletionStream::line(std::string_view text, const TextSink& sink) {
  // A blank line ends the event and sends its data on.
  if (text.empty()) return dispatch(sink);
  if (text.front() == ':') return true;  // a comment, used as a keep-alive
  const auto colon = text.find(':');
  const auto field = text.substr(0, colon);
  // A line without a colon is a field with an empty value.
  auto value = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  if (field == "data") {
    // Several data lines of one event are joined with newlines before parsing.
    if (hasData_) data_ += '\n';
    data_.append(value);
    hasData_ = true;
  } else if (field == "error") {
    // llama.cpp's server reports failures in a field of their own.
    failed_ = true;
    return false;
  }
  return true;  // event:, id:, retry: carry nothing for us
}

bool CompletionStream::dispatch(const TextSink& sink) {
  if (!hasData_) return true;
  std::string data;
  data.swap(data_);
  hasData_ = false;
  if (data == "[DONE]") {
    complete_ = true;
    return true;
  }
  // Parsing without exceptions makes invalid JSON yield a non-object, which is caught just below
  // as a failure.
  const auto chunk = nlohmann::json::parse(data, nullptr, /*allow_exceptions=*/false);
  if (!chunk.is_object() || chunk.contains("error")) {
    failed_ = true;
    return false;
  }
  const auto* choice = firstChoice(chunk);
  if (!choice) return true;  // usage or keep-alive chunks carry no choice
  // Empty pieces are not passed on. A refusing sink stops reading without setting failed_, so
  // callers can tell a refusal from bad data.
  if (const auto text = choiceText(*choice); text && !text->empty() && !sink(*text)) return false;
  // Only a string finish_reason counts; the null that mid-stream chunks carry does not.
  if (const auto reason = choice->find("finish_reason"); reason != choice->end() && reason->is_string()) {
    complete_ = true;
  }
  return true;
}

std::optional<std::string> completionText(std::string_view body) {
  const auto whole = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!whole.is_object()) return std::nullopt;
  const auto* choice = firstChoice(whole);
  if (!choice) return std::nullopt;
  return choiceText(*choice);
}

}  // namespace pilvo
