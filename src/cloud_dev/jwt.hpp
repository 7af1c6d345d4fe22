#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace pilvo::jwt {

// Compact HS256 token with the header {"alg":"HS256","typ":"JWT"}.
std::string sign(const nlohmann::json& claims, std::string_view secret);

enum class Problem {
  Malformed,     // not three base64url parts of JSON
  Algorithm,     // any algorithm but HS256 ("none" included)
  Signature,     // signed with another secret, or altered
  Expired,       // exp missing, or at or before now
};

// The claims of a valid, unexpired token, or why it is not one.
std::variant<nlohmann::json, Problem> verify(std::string_view token, std::string_view secret, std::int64_t now);

}  // namespace pilvo::jwt
