#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pilvo {

// Where pages may connect besides their own origin (which also carries the
// local API, and in the desktop program the command bridge needs no network
// source). Both are deployment settings; the defaults are documented in the
// README.
struct SecuritySettings {
  std::string cloudDomain = "supabase.co";     // any subdomain, over TLS
  std::string webOrigin = "https://pilvo.app";  // the product's own web origin
};

// Throws std::invalid_argument with an Indonesian message when a setting
// could change the meaning of the policy header (spaces, quotes, semicolons).
void validateSecuritySettings(const SecuritySettings& settings);

std::string contentSecurityPolicy(const SecuritySettings& settings, const std::vector<std::string>& scriptDigests,
                                  std::string_view nonce);

std::string freshNonce();

}  // namespace pilvo
