#pragma once

#include "server/serving_options.hpp"

#include <string>
#include <vector>

namespace pilvo {

// The serving options of `pilvo serve` (documents, policy, cloud, model),
// plus the desktop program's own.
struct DesktopOptions : ServingOptions {
  bool console = false;         // page console messages on standard output
  bool gpuCompositing = false;  // PILVO_GPU_COMPOSITING=1
};

// Reads the desktop program's arguments over the environment's defaults.
// Throws std::invalid_argument with an Indonesian message for anything it
// cannot use.
DesktopOptions parseDesktopOptions(const std::vector<std::string>& arguments, const Environment& environment);

std::string desktopUsage();

}  // namespace pilvo
