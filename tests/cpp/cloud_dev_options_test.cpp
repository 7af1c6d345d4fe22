/*
 * Tests parseCloudDevOptions, which builds cloud-dev's settings from command-line arguments and an
 * environment lookup, and completeAddresses, which fills in the public address once the listening
 * port is known. The helpers inject the environment as a map and turn std::invalid_argument into
 * its message, so each refusal is checked by its exact Indonesian text.
 */
#include "cloud_dev/cloud_dev_options.hpp"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace pilvo::cloud {
namespace {

// The lookup returns a pointer into the map's own string, valid while the caller's map lives, or
// nullptr for an unset name, the same convention getenv uses.
CloudDevOptions parse(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& env = {}) {
  return parseCloudDevOptions(arguments, [&env](const char* name) -> const char* {
    const auto found = env.find(name);
    return found == env.end() ? nullptr : found->second.c_str();
  });
}

// Returns the refusal text, or "accepted" when parsing succeeds.
std::string refusal(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& env = {}) {
  try {
    parse(arguments, env);
  } catch (const std::invalid_argument& error) {
    return error.what();
  }
  return "accepted";
}

// The prefix followed by exactly 31 letters and digits.
constexpr const char* kKey = "sb_publishable_abcdefghijklmnopqrstuvwxyz01234";

// With no secret in the environment, each parse makes a new one of at least 32 bytes, so two
// parses differ. The key is generated too and flagged as generated.
TEST(CloudDevOptions, DefaultsGenerateTheKeysAndUseAThrowAwayDatabase) {
  const auto options = parse({});
  EXPECT_EQ(options.host, "127.0.0.1");
  EXPECT_EQ(options.port, 54321);
  EXPECT_FALSE(options.database);
  EXPECT_FALSE(options.dataDir);
  EXPECT_FALSE(options.testHooks);
  EXPECT_TRUE(isPublishableKey(options.settings.publishableKey));
  EXPECT_TRUE(options.generatedKey);
  EXPECT_EQ(options.settings.maxRows, 1000);
  EXPECT_EQ(parse({"--max-rows", "50"}).settings.maxRows, 50);
  EXPECT_GE(options.settings.jwtSecret.size(), 32u);
  EXPECT_NE(parse({}).settings.jwtSecret, options.settings.jwtSecret);
}

// The secret can't be given as a flag: --jwt-secret is refused as an unknown option.
TEST(CloudDevOptions, KeysComeFromTheEnvironmentAndTheSecretOnlyFromThere) {
  const std::string secret(40, 's');
  const auto options = parse({"--test-hooks", "--port", "0", "--data-dir", "/tmp/awan"},
                             {{"PILVO_CLOUD_DEV_JWT_SECRET", secret}, {"PILVO_CLOUD_DEV_PUBLISHABLE_KEY", kKey}});
  EXPECT_EQ(options.settings.jwtSecret, secret);
  EXPECT_EQ(options.settings.publishableKey, kKey);
  EXPECT_FALSE(options.generatedKey);
  EXPECT_TRUE(options.testHooks);
  EXPECT_EQ(options.port, 0);
  EXPECT_EQ(options.dataDir->string(), "/tmp/awan");
  EXPECT_EQ(refusal({"--jwt-secret", secret}), "Pilihan tidak dikenal: --jwt-secret. Lihat pilvo cloud-dev --help.");
}

TEST(CloudDevOptions, RefusesWhatCannotWork) {
  // 70000 and -1 fall outside 0 to 65535; port 0 itself is accepted, as the bound-port test shows.
  // Origins must be a scheme and host with no path.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"--port"}, "--port membutuhkan nilai."},
      {{"--port", "70000"}, "--port membutuhkan angka dari 0 sampai 65535."},
      {{"--port", "-1"}, "--port membutuhkan angka dari 0 sampai 65535."},
      {{"--database", "host=/tmp", "--data-dir", "/tmp/x"}, "Pilih salah satu: --database atau --data-dir."},
      {{"--publishable-key", "sb_publishable_short"},
       "Kunci publik harus berupa sb_publishable_ diikuti 31 huruf, angka atau _."},
      {{"--site-url", "http://127.0.0.1:8787/app"},
       "--site-url membutuhkan asal web seperti http://127.0.0.1:8787 (tanpa jalur)."},
      {{"--redirect-origin", "pilvo.app"},
       "--redirect-origin membutuhkan asal web seperti http://127.0.0.1:8787 (tanpa jalur)."},
      {{"--token-lifetime", "30"}, "--token-lifetime membutuhkan angka dari 60 sampai 604800."},
      {{"--password-iterations", "10"}, "--password-iterations membutuhkan angka dari 1000 sampai 5000000."},
      {{"--max-rows", "0"}, "--max-rows membutuhkan angka dari 1 sampai 1000000."},
  };
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(arguments[0]);
    EXPECT_EQ(refusal(arguments), message);
  }
  // A secret from the environment shorter than 32 characters is refused even when no arguments are
  // given.
  EXPECT_EQ(refusal({}, {{"PILVO_CLOUD_DEV_JWT_SECRET", "pendek"}}),
            "PILVO_CLOUD_DEV_JWT_SECRET harus berisi minimal 32 karakter.");
}

// With port 0 the real port is known only after binding; completeAddresses writes it, 40123 here,
// into publicUrl, and leaves a given --public-url alone.
TEST(CloudDevOptions, ThePublicAddressFollowsTheBoundPort) {
  auto options = parse({"--port", "0"});
  completeAddresses(options, 40123);
  EXPECT_EQ(options.settings.publicUrl, "http://127.0.0.1:40123");
  auto given = parse({"--public-url", "https://abcdefghijklmnop.supabase.co"});
  completeAddresses(given, 40123);
  EXPECT_EQ(given.settings.publicUrl, "https://abcdefghijklmnop.supabase.co");
}

TEST(PublishableKey, HasTheProvidersForm) {
  EXPECT_TRUE(isPublishableKey(kKey));
  EXPECT_TRUE(isPublishableKey("sb_publishable_" + std::string(31, '_')));
  // Refused in turn: 30 characters after the prefix, 32 characters, another prefix, and 31
  // characters ending in '-'. The earlier check shows that 31 underscores pass.
  for (const char* bad : {"", "sb_publishable_abcdefghijklmnopqrstuvwxyz0123", "sb_publishable_abcdefghijklmnopqrstuvwxyz012345",
                          "sb_secret_abcdefghijklmnopqrstuvwxyz0123456789", "sb_publishable_abcdefghijklmnopqrstuvwxyz0123-"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(isPublishableKey(bad));
  }
}

}  // namespace
}  // namespace pilvo::cloud
