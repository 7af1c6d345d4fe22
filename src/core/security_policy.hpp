#pragma once

#include <optional>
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

// The policy of a worker script's response, for the workers of the statement
// readers: a worker runs under the policy that came with its script, not the
// page's, so WebAssembly is admitted for the OCR worker alone. Nothing for
// other paths.
std::optional<std::string> workerSecurityPolicy(std::string_view path);

}  // namespace pilvo
