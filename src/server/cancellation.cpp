/*
 * Registered actions sit in a map keyed by ids from nextId_, all guarded by one mutex. cancel()
 * runs each action under that lock. A Registration's destructor erases its entry under the same
 * lock.
 */
#include "server/cancellation.hpp"

#include <utility>

namespace pilvo {

Cancellation::Registration::Registration(Registration&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), id_(other.id_) {}

Cancellation::Registration::~Registration() {
  if (!owner_) return;
  std::lock_guard lock(owner_->mutex_);
  owner_->actions_.erase(id_);
}

void Cancellation::cancel() {
  std::lock_guard lock(mutex_);
  // exchange makes only the first cancel() run the actions; later calls return at once.
  if (cancelled_.exchange(true)) return;
  for (auto& [id, action] : actions_) action();
}

Cancellation::Registration Cancellation::onCancel(std::function<void()> action) const {
  std::lock_guard lock(mutex_);
  if (cancelled_) {
    action();
    // The action has already run, so a null owner makes the destructor skip the erase.
    return Registration(nullptr, 0);
  }
  const auto id = nextId_++;
  actions_.emplace(id, std::move(action));
  return Registration(this, id);
}

}  // namespace pilvo
