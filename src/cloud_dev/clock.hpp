#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace pilvo {

// Unix seconds for token lifetimes and refresh rotation. Tests give their own
// source; the test hooks may move it forward, so expiry never waits on the
// wall clock.
class Clock {
 public:
  using Source = std::function<std::int64_t()>;
  explicit Clock(Source source) : source_(std::move(source)) {}
  static Clock system();

  std::int64_t now() const { return source_() + offset_.load(); }
  void advance(std::int64_t seconds) { offset_ += seconds; }

 private:
  Source source_;
  std::atomic<std::int64_t> offset_{0};
};

}  // namespace pilvo
