#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace pilvo {

// Tells long work (a model's answer) that whoever asked for it has gone.
// Safe from any thread; actions are kept short (they run under a lock, and
// cancel() may be called on an event loop).
class Cancellation {
 public:
  // While it lives, the action runs when cancel() is called (at once when it
  // already was). Its destructor waits for an action that is running, so the
  // action may use objects that die right after the registration.
  class Registration {
   public:
    Registration(Registration&& other) noexcept;
    Registration& operator=(Registration&&) = delete;
    Registration(const Registration&) = delete;
    ~Registration();

   private:
    friend class Cancellation;
    Registration(const Cancellation* owner, std::uint64_t id) : owner_(owner), id_(id) {}
    const Cancellation* owner_;
    std::uint64_t id_;
  };

  Cancellation() = default;
  Cancellation(const Cancellation&) = delete;
  Cancellation& operator=(const Cancellation&) = delete;

  void cancel();
  bool cancelled() const { return cancelled_; }
  // Watching does not change what is watched: a holder of a const reference
  // may register.
  [[nodiscard]] Registration onCancel(std::function<void()> action) const;

 private:
  std::atomic<bool> cancelled_{false};
  mutable std::mutex mutex_;  // held while actions run
  mutable std::map<std::uint64_t, std::function<void()>> actions_;
  mutable std::uint64_t nextId_ = 0;
};

}  // namespace pilvo
