/*
 * Supplies whole Unix seconds from the system clock for Clock to offset.
 */
#include "cloud_dev/clock.hpp"

#include <chrono>

namespace pilvo {

Clock Clock::system() {
  return Clock([] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  });
}

}  // namespace pilvo
