/*
 * Tests parseServeOptions with an injected environment lookup: the defaults, flags taking
 * precedence over environment variables, and the Indonesian text of the std::invalid_argument
 * raised for bad input. The parse helper turns a std::map into the lookup callback, so no real
 * process environment is read.
 */
#include "server/serve_options.hpp"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace pilvo {
namespace {

// The lambda returns pointers into strings of the map held by this call, so they are valid only
// until parse returns.
ServeOptions parse(const std::vector<std::string>& arguments, std::map<std::string, std::string> environment = {}) {
  return parseServeOptions(arguments, [&environment](const char* name) -> const char* {
    const auto it = environment.find(name);
    return it == environment.end() ? nullptr : it->second.c_str();
  });
}

TEST(ServeOptions, DefaultsToLoopbackOnPort8787) {
  const auto options = parse({});
  EXPECT_EQ(options.host, "127.0.0.1");
  EXPECT_EQ(options.port, 8787);
  // With no --root given, root stays an empty optional.
  EXPECT_FALSE(options.root);
  EXPECT_EQ(options.security.cloudDomain, "supabase.co");
  EXPECT_EQ(options.security.webOrigin, "https://pilvo.app");
}

TEST(ServeOptions, ReadsFlagsOverTheEnvironment) {
  // The environment sets both domain and origin, but only the origin is also given as a flag. So
  // the domain comes from the environment and the origin from the flag. Both the "--root=value"
  // and the "--flag value" forms are used, and port 0 is accepted.
  const auto options = parse({"--port", "0", "--root=interface", "--host", "::1", "--web-origin", "https://b.example"},
                             {{"PILVO_CLOUD_DOMAIN", "example.net"}, {"PILVO_WEB_ORIGIN", "https://a.example"}});
  EXPECT_EQ(options.port, 0);
  EXPECT_EQ(options.host, "::1");
  EXPECT_EQ(options.root->string(), "interface");
  EXPECT_EQ(options.security.cloudDomain, "example.net");
  EXPECT_EQ(options.security.webOrigin, "https://b.example");
}

TEST(ServeOptions, ExplainsWhatIsWrongInIndonesian) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--port", "http"}, "Port tidak valid: \"http\". Gunakan angka 0 sampai 65535."},
      {{"--port", "70000"}, "Port tidak valid: \"70000\". Gunakan angka 0 sampai 65535."},
      {{"--port"}, "Nilai untuk --port belum diisi."},
      {{"--verbose"}, "Pilihan tidak dikenal: --verbose"},
      {{"--cloud-domain", "a b"}, "Domain layanan cloud tidak valid: \"a b\". Contoh yang benar: supabase.co"},
  };
  // Each case must throw; reaching ADD_FAILURE means parsing accepted it. 70000 is above 65535,
  // and a flag with no value and an unknown flag each have their own message.
  for (const auto& [arguments, message] : cases) {
    try {
      parse(arguments);
      ADD_FAILURE() << message;
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
}

}  // namespace
}  // namespace pilvo
