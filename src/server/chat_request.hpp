#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pilvo {

struct ChatTurn {
  std::string role;  // "user" or "assistant"
  std::string text;
};

// The body the page sends to the `chat` path.
struct ChatRequest {
  std::string message;
  std::vector<ChatTurn> history;   // oldest first, at most kMaxHistoryTurns
  nlohmann::json context;          // always an object
  bool stream = false;
};

// A request the local API refuses, with the HTTP status and the Indonesian
// text the page shows.
class ChatInputError : public std::runtime_error {
 public:
  ChatInputError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

constexpr std::size_t kMaxChatBodyBytes = 256 * 1024;
constexpr std::size_t kMaxHistoryTurns = 12;
// Deeper documents are refused before parsing: writing them out again (into
// the model's prompt) recurses once per level.
constexpr std::size_t kMaxJsonDepth = 64;

extern const char* const kChatTooLargeMessage;

// Throws ChatInputError for a body that is not a JSON object, too large or
// too deep, without a `message`, with a `history` that is not a list, or with
// a `context` that is not a JSON object (given as text, as the page sends it,
// or inline).
ChatRequest parseChatRequest(std::string_view body);

// The deepest nesting of arrays and objects in a JSON text (strings skipped).
std::size_t jsonNestingDepth(std::string_view text);

}  // namespace pilvo
