/*
 * Checks parseDesktopOptions, which takes the argument list and an environment lookup. Defaults
 * apply first, PILVO_ variables override them, and command-line flags override both. Unknown
 * flags, a flag missing its value, a plain-http web origin or a cloud domain with a space throw
 * std::invalid_argument.
 */
#include "desktop/desktop_options.hpp"

#include <gtest/gtest.h>

#include <map>

namespace pilvo {
namespace {

// The lambda holds its own copy of the map, so the c_str it returns stays valid while the lambda
// lives. An absent name yields nullptr, like an unset variable.
DesktopOptions parse(const std::vector<std::string>& arguments, std::map<std::string, std::string> environment = {}) {
  return parseDesktopOptions(arguments, [environment](const char* name) -> const char* {
    const auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  });
}

TEST(DesktopOptions, ArgumentsOverrideTheEnvironmentOverTheDefaults) {
  const auto defaults = parse({});
  EXPECT_FALSE(defaults.root);
  EXPECT_FALSE(defaults.console);
  EXPECT_FALSE(defaults.gpuCompositing);
  EXPECT_EQ(defaults.security.cloudDomain, "supabase.co");
  EXPECT_EQ(defaults.security.webOrigin, "https://pilvo.app");

  const auto fromEnvironment = parse({}, {{"PILVO_CLOUD_DOMAIN", "example.org"},
                                          {"PILVO_WEB_ORIGIN", "https://a.id"},
                                          {"PILVO_GPU_COMPOSITING", "1"}});
  EXPECT_TRUE(fromEnvironment.gpuCompositing);
  EXPECT_EQ(fromEnvironment.security.cloudDomain, "example.org");
  EXPECT_EQ(fromEnvironment.security.webOrigin, "https://a.id");

  const auto given = parse({"--root", "interface", "--console", "--web-origin", "https://b.id"},
                           {{"PILVO_WEB_ORIGIN", "https://a.id"}});
  EXPECT_EQ(given.root, std::filesystem::path("interface"));
  EXPECT_TRUE(given.console);
  EXPECT_EQ(given.security.webOrigin, "https://b.id");
}

TEST(DesktopOptions, RefusesWhatItCannotUse) {
  const std::vector<std::vector<std::string>> cases = {
      {"--root"}, {"--verbose"}, {"serve2"}, {"--web-origin", "http://insecure.id"}, {"--cloud-domain", "a b"},
  };
  for (const auto& arguments : cases) EXPECT_THROW(parse(arguments), std::invalid_argument) << arguments[0];
}

}  // namespace
}  // namespace pilvo
