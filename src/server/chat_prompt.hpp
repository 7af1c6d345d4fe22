#pragma once

#include "server/chat_request.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace pilvo {

// The Indonesian system message: who Pilvo is, how it answers, and the
// user's data from the page, marked as data rather than instructions.
std::string systemPrompt(const nlohmann::json& context);

// A streamed chat-completions request: the system message, the history and
// the question. `model` is left out when empty (llama.cpp's server needs none).
nlohmann::json completionRequest(const ChatRequest& request, const std::string& model);

}  // namespace pilvo
