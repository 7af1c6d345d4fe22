/*
 * Runs a piece of work on a POSIX thread with a chosen stack size and blocks until it ends. Any
 * exception comes back through a Job shared with the thread. ThreadAttributes owns the attribute
 * object, so it is destroyed on every exit path.
 */
#include "desktop/large_stack.hpp"

#include <pthread.h>

#include <exception>

namespace pilvo {
namespace {

struct Job {
  // Points at the caller's function, which outlives the thread because runWithStack joins before
  // returning.
  const std::function<void()>* work;
  std::exception_ptr error;
};

class ThreadAttributes {
 public:
  ThreadAttributes() {
    if (pthread_attr_init(&attributes_) != 0) throw ThreadStartError();
  }
  ~ThreadAttributes() { pthread_attr_destroy(&attributes_); }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;
  pthread_attr_t* get() { return &attributes_; }

 private:
  pthread_attr_t attributes_{};
};

}  // namespace

void runWithStack(std::size_t stackBytes, const std::function<void()>& work) {
  // std::thread cannot choose its stack size.
  ThreadAttributes attributes;
  // A size the system refuses, such as one below its minimum, is reported as ThreadStartError.
  if (pthread_attr_setstacksize(attributes.get(), stackBytes) != 0) throw ThreadStartError();
  Job job{&work, nullptr};
  pthread_t thread{};
  const int started = pthread_create(
      &thread, attributes.get(),
      [](void* data) -> void* {
        auto& job = *static_cast<Job*>(data);
        try {
          (*job.work)();
        } catch (...) {
          job.error = std::current_exception();  // handed to the waiting thread
        }
        return nullptr;
      },
      &job);
  if (started != 0) throw ThreadStartError();
  // The join comes before job.error is read, so the write made on the other thread is seen here.
  pthread_join(thread, nullptr);
  if (job.error) std::rethrow_exception(job.error);
}

}  // namespace pilvo
