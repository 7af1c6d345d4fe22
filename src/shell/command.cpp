#include "shell/command.hpp"

#include <utility>

namespace pilvo::shell {

Reply::Reply(std::function<void(CommandOutcome)> deliver) : deliver_(std::move(deliver)) {}

// A moved-from std::function is only valid, not empty; exchange makes it empty.
Reply::Reply(Reply&& other) noexcept : deliver_(std::exchange(other.deliver_, nullptr)) {}

Reply& Reply::operator=(Reply&& other) noexcept {
  if (this != &other) {
    if (deliver_) answer(Rejected{kUnansweredCommand});
    deliver_ = std::exchange(other.deliver_, nullptr);
  }
  return *this;
}

Reply::~Reply() {
  if (deliver_) answer(Rejected{kUnansweredCommand});
}

void Reply::resolve(nlohmann::json value) { answer(Resolved{std::move(value)}); }

void Reply::reject(std::string text) { answer(Rejected{std::move(text)}); }

void Reply::answer(CommandOutcome outcome) {
  // Taking the function first makes a second answer a no-op.
  auto deliver = std::exchange(deliver_, nullptr);
  if (deliver) deliver(std::move(outcome));
}

}  // namespace pilvo::shell
