#pragma once

#include <string>
#include <vector>

namespace pilvo {

// `pilvo serve`: the interface and its local API over HTTP until Ctrl+C or
// SIGTERM. Throws std::invalid_argument for unusable arguments.
int runServe(const std::vector<std::string>& arguments);

}  // namespace pilvo
