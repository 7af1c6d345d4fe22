#pragma once

#include "core/security_policy.hpp"
#include "server/api_settings.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pilvo {

struct ServeOptions {
  std::string host = "127.0.0.1";
  int port = 8787;  // 0 picks a free port
  std::optional<std::filesystem::path> root;
  SecuritySettings security;
  CloudSettings cloud;
  ModelSettings model;
  bool help = false;
};

// Reads `pilvo serve` arguments over the environment's defaults
// (PILVO_CLOUD_DOMAIN, PILVO_WEB_ORIGIN, PILVO_CLOUD_URL,
// PILVO_CLOUD_PUBLISHABLE_KEY, PILVO_MODEL_URL, PILVO_MODEL,
// PILVO_MODEL_TIMEOUT; the model's key only from PILVO_MODEL_API_KEY).
// Throws std::invalid_argument with an Indonesian message for anything it
// cannot use.
ServeOptions parseServeOptions(const std::vector<std::string>& arguments,
                               const std::function<const char*(const char*)>& environment);

extern const char* const kServeUsage;

}  // namespace pilvo
