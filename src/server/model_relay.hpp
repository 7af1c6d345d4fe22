#pragma once

#include "server/api_settings.hpp"
#include "server/cancellation.hpp"
#include "server/chat_request.hpp"

#include <functional>
#include <optional>
#include <string>

namespace pilvo {

// Why a relayed answer ended early: the HTTP status that fits when nothing has
// been sent yet, and the Indonesian text for the page.
struct RelayFailure {
  int status = 502;
  std::string message;
};

// The failure's status when the page has gone: nobody reads its message.
inline constexpr int kRequesterGone = 499;

// Answers are cut (ending in "…") at this many UTF-16 units, the page's
// measure, below its limit of 4000.
constexpr std::size_t kMaxAnswerUnits = 3800;

namespace relay_messages {
extern const char* const kUnreachable;
extern const char* const kTimeout;
extern const char* const kRejectedKey;
extern const char* const kNotFound;
extern const char* const kBusy;
extern const char* const kUnreadable;
extern const char* const kCut;
extern const char* const kSecureConnection;
extern const char* const kEmpty;
// "Model bahasa gagal menjawab (status 500). Coba lagi."
std::string failedWithStatus(int status);
}  // namespace relay_messages

// Sends one chat to the model and hands its answer on piece by piece as it
// streams in. When `onText` returns false or `cancellation` fires, the
// listener has gone: the model is left at once, even while it is still
// thinking, and the result is a kRequesterGone failure. Every way the model
// can fail, hang or stop mid-answer ends in a RelayFailure; the model's own
// error texts are never passed on, since they may quote the key.
std::optional<RelayFailure> relayChat(const ModelSettings& settings, const ChatRequest& request,
                                      const std::function<bool(const std::string& text)>& onText,
                                      const Cancellation* cancellation = nullptr);

}  // namespace pilvo
