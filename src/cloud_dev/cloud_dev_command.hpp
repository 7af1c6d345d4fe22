#pragma once

#include <string>
#include <vector>

namespace pilvo {

// `pilvo cloud-dev`: a local stand-in for the hosted cloud project (auth,
// REST, remote procedure, storage) on PostgreSQL with the shipped migrations.
int runCloudDev(const std::vector<std::string>& arguments);

}  // namespace pilvo
