#pragma once

#include "server/serving_options.hpp"

#include <string>
#include <vector>

namespace pilvo {

struct ServeOptions : ServingOptions {
  std::string host = "127.0.0.1";
  int port = 8787;  // 0 picks a free port
  bool help = false;
};

// Reads `pilvo serve` arguments: --host, --port, --help and the serving
// options. Throws std::invalid_argument with an Indonesian message for
// anything it cannot use.
ServeOptions parseServeOptions(const std::vector<std::string>& arguments, const Environment& environment);

std::string serveUsage();

}  // namespace pilvo
