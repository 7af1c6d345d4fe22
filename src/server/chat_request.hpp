#pragma once

#include "server/request_body.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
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

constexpr std::size_t kMaxChatBodyBytes = 256 * 1024;
constexpr std::size_t kMaxHistoryTurns = 12;

extern const char* const kChatTooLargeMessage;

// Throws ApiInputError for a body that is not a JSON object, too large or
// too deep, without a `message`, with a `history` that is not a list, or with
// a `context` that is not a JSON object (given as text, as the page sends it,
// or inline).
ChatRequest parseChatRequest(std::string_view body);

}  // namespace pilvo
