#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>

namespace pilvo {

inline constexpr std::size_t kConfigurationStackBytes = 8 * 1024 * 1024;
inline constexpr const char* kThreadStartFailure = "unable to create thread with 8MiB stack";

// The helper thread could not be started; what() is the fixed text above.
class ThreadStartError : public std::runtime_error {
 public:
  ThreadStartError() : std::runtime_error(kThreadStartFailure) {}
};

// Runs the work on a new thread with the given stack size and waits for it;
// an exception the work throws is rethrown here.
void runWithStack(std::size_t stackBytes, const std::function<void()>& work);

}  // namespace pilvo
