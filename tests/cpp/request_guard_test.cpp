/*
 * Checks refuseForeignRequest against a table of request facts. The table expects a request to
 * pass when its peer is a loopback address, its Host is a loopback name with the server's port,
 * and any Origin or fetch metadata points to the server's own page; each refusal must carry
 * kForeignRequestMessage.
 */
#include "server/request_guard.hpp"

#include <gtest/gtest.h>

namespace pilvo {
namespace {

// One row: a label, the facts given positionally, which the rows fill as Host, Origin,
// Sec-Fetch-Site, peer address and listening port, and whether the request should pass.
struct GuardCase {
  const char* what;
  RequestFacts facts;
  bool allowed;
};

TEST(RequestGuard, ServesOnlyThePageOfThisServerOnThisMachine) {
  // Allowed rows include a missing Origin or fetch metadata, localhost, IPv6 and other 127.x
  // peers, an IPv4-mapped peer, upper-case names, port 80 with no port in Host, and Sec-Fetch-Site
  // none.
  const GuardCase cases[] = {
      {"same-origin POST from the page", {"127.0.0.1:8787", "http://127.0.0.1:8787", "same-origin", "127.0.0.1", 8787}, true},
      {"same-origin GET without Origin", {"127.0.0.1:8787", "", "same-origin", "127.0.0.1", 8787}, true},
      {"a tool without browser headers", {"127.0.0.1:8787", "", "", "127.0.0.1", 8787}, true},
      {"the page opened as localhost", {"localhost:8787", "http://localhost:8787", "", "127.0.0.1", 8787}, true},
      {"IPv6 loopback", {"[::1]:8787", "http://[::1]:8787", "same-origin", "::1", 8787}, true},
      {"upper-case Host and Origin", {"LOCALHOST:8787", "http://LocalHost:8787", "", "127.0.0.1", 8787}, true},
      {"another loopback address", {"127.0.0.2:8787", "", "", "127.0.0.2", 8787}, true},
      {"IPv4-mapped peer", {"127.0.0.1:8787", "", "", "::ffff:127.0.0.1", 8787}, true},
      {"default port without a port in Host", {"localhost", "http://localhost", "", "127.0.0.1", 80}, true},
      {"a user-typed address", {"127.0.0.1:8787", "", "none", "127.0.0.1", 8787}, true},

      {"another site's page", {"127.0.0.1:8787", "https://evil.example", "cross-site", "127.0.0.1", 8787}, false},
      {"another site without fetch metadata", {"127.0.0.1:8787", "https://evil.example", "", "127.0.0.1", 8787}, false},
      {"another local port", {"127.0.0.1:8787", "http://127.0.0.1:3000", "same-site", "127.0.0.1", 8787}, false},
      {"localhost page calling 127.0.0.1", {"127.0.0.1:8787", "http://localhost:8787", "", "127.0.0.1", 8787}, false},
      {"https origin with the same host", {"127.0.0.1:8787", "https://127.0.0.1:8787", "", "127.0.0.1", 8787}, false},
      {"sandboxed page", {"127.0.0.1:8787", "null", "cross-site", "127.0.0.1", 8787}, false},
      {"cross-site GET with no Origin", {"127.0.0.1:8787", "", "cross-site", "127.0.0.1", 8787}, false},
      {"same-site neighbour", {"127.0.0.1:8787", "", "same-site", "127.0.0.1", 8787}, false},
      {"DNS rebinding: a foreign name", {"evil.example:8787", "http://evil.example:8787", "same-origin", "127.0.0.1", 8787}, false},
      {"DNS rebinding: a loopback-looking name", {"127.0.0.1.evil.example:8787", "", "", "127.0.0.1", 8787}, false},
      {"a short IPv4 form", {"127.1:8787", "", "", "127.0.0.1", 8787}, false},
      {"Host names another port", {"127.0.0.1:9999", "", "", "127.0.0.1", 8787}, false},
      {"Host without a port on another port", {"localhost", "", "", "127.0.0.1", 8787}, false},
      {"Host with an empty port", {"localhost:", "", "", "127.0.0.1", 8787}, false},
      {"no Host", {"", "", "", "127.0.0.1", 8787}, false},
      {"a LAN address", {"192.168.1.5:8787", "", "", "192.168.1.9", 8787}, false},
      {"a LAN peer naming loopback", {"127.0.0.1:8787", "", "", "192.168.1.9", 8787}, false},
      {"IPv6 Host not loopback", {"[::2]:8787", "", "", "::1", 8787}, false},
  };
  // Refused rows cover a foreign or null Origin, an Origin whose scheme, name or port differs from
  // Host, cross-site or same-site metadata, foreign or short-form Host names, a wrong, empty or
  // missing Host port, no Host, and a non-loopback peer or Host.
  for (const auto& [what, facts, allowed] : cases) {
    const auto refusal = refuseForeignRequest(facts);
    // No refusal means the request passes; a refusal must use the shared message.
    EXPECT_EQ(!refusal.has_value(), allowed) << what;
    if (refusal) {
      EXPECT_EQ(*refusal, kForeignRequestMessage) << what;
    }
  }
}

}  // namespace
}  // namespace pilvo
