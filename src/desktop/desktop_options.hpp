#pragma once

#include "core/security_policy.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pilvo {

struct DesktopOptions {
  std::optional<std::filesystem::path> root;  // documents from disk, for development
  bool console = false;                       // page console messages on standard output
  bool gpuCompositing = false;                // PILVO_GPU_COMPOSITING=1
  SecuritySettings security;
};

// Reads the desktop program's arguments over the environment's defaults
// (PILVO_CLOUD_DOMAIN, PILVO_WEB_ORIGIN, PILVO_GPU_COMPOSITING). Throws std::invalid_argument with
// an Indonesian message for anything it cannot use.
DesktopOptions parseDesktopOptions(const std::vector<std::string>& arguments,
                                   const std::function<const char*(const char*)>& environment);

extern const char* const kDesktopUsage;

}  // namespace pilvo
