#pragma once

#include "server/api_settings.hpp"
#include "server/cancellation.hpp"
#include "server/chat_request.hpp"
#include "server/upstream.hpp"

#include <functional>
#include <optional>
#include <string>

namespace pilvo {

// Answers are cut (ending in "…") at this many UTF-16 units, the page's
// measure, below its limit of 4000.
constexpr std::size_t kMaxAnswerUnits = 3800;

// The model's failures as the page reads them.
extern const UpstreamTexts kModelTexts;

// Sends one chat to the model and hands its answer on piece by piece as it
// streams in. When `onText` returns false or `cancellation` fires, the
// listener has gone: the model is left at once, even while it is still
// thinking, and the result is a kRequesterGone failure. Every way the model
// can fail, hang or stop mid-answer ends in a RelayFailure; the model's own
// error texts are never passed on.
std::optional<RelayFailure> relayChat(const UpstreamSettings& settings, const ChatRequest& request,
                                      const std::function<bool(const std::string& text)>& onText,
                                      const Cancellation* cancellation = nullptr);

}  // namespace pilvo
