#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pilvo {

// Threads for work that must not hold up the event loop (the PIN's key
// derivation, the local API's answers). Tasks start in the order given, each
// on the next free thread; the destructor finishes the queue first.
class BackgroundWorker {
 public:
  explicit BackgroundWorker(std::size_t threads = 1);
  ~BackgroundWorker();
  BackgroundWorker(const BackgroundWorker&) = delete;
  BackgroundWorker& operator=(const BackgroundWorker&) = delete;

  void submit(std::function<void()> task);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;  // last, so they start after the members they use
};

}  // namespace pilvo
