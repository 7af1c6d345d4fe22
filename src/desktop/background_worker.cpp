/*
 * A fixed pool of threads that drain one shared task queue under a mutex. submit queues a task and
 * wakes one thread. The destructor sets stopping_, wakes every thread and joins them all.
 */
#include "desktop/background_worker.hpp"

namespace pilvo {

BackgroundWorker::BackgroundWorker(std::size_t threads) {
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

BackgroundWorker::~BackgroundWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void BackgroundWorker::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void BackgroundWorker::run() {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      // A thread wakes for work or for stopping. When stopping, queued tasks are still taken, and
      // a thread returns only once the queue is empty.
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // The task runs outside the lock, so other threads can take tasks in the meantime.
    task();  // tasks answer their own failures through their reply
  }
}

}  // namespace pilvo
