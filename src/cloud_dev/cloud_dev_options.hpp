#pragma once

#include "cloud_dev/cloud_settings.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pilvo::cloud {

struct CloudDevOptions {
  bool help = false;
  std::string host = "127.0.0.1";
  int port = 54321;
  // A libpq connection string of an existing database...
  std::optional<std::string> database;
  // ...or a folder where cloud-dev keeps its own PostgreSQL. With neither, a
  // throw-away one that is removed when cloud-dev stops.
  std::optional<std::filesystem::path> dataDir;
  bool testHooks = false;
  // Filled in: generated keys, defaults that depend on the port.
  CloudSettings settings;
  bool generatedKey = false;
};

extern const char* const kCloudDevUsage;

// The publishable key's form: "sb_publishable_" and 31 letters, digits or "_".
bool isPublishableKey(const std::string& key);

// Reads the arguments after "cloud-dev" and the environment
// (PILVO_CLOUD_DEV_JWT_SECRET, PILVO_CLOUD_DEV_PUBLISHABLE_KEY). The secret
// comes only from the environment, never from an argument that others on the
// machine could read. Throws std::invalid_argument with an Indonesian message.
CloudDevOptions parseCloudDevOptions(const std::vector<std::string>& arguments,
                                     const std::function<const char*(const char*)>& environment);

// Fills publicUrl and siteUrl defaults once the port is known.
void completeAddresses(CloudDevOptions& options, int port);

}  // namespace pilvo::cloud
