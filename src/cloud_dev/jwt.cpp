/*
 * Signs and checks compact HS256 tokens. verify tests in a fixed order (shape, base64url, JSON
 * objects, algorithm, signature, expiry) and reports the first failure. So a token with a wrong
 * algorithm reports Algorithm even when its signature is also wrong.
 */
#include "cloud_dev/jwt.hpp"

#include "cloud_dev/secrets.hpp"

namespace pilvo::jwt {

using nlohmann::json;

std::string sign(const json& claims, std::string_view secret) {
  const auto signingInput = secrets::base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})") + "." +
                            secrets::base64UrlEncode(claims.dump());
  return signingInput + "." + secrets::base64UrlEncode(secrets::hmacSha256(secret, signingInput));
}

std::variant<json, Problem> verify(std::string_view token, std::string_view secret, std::int64_t now) {
  // Exactly two dots are required: "a.b" has no second dot and "a.b.c.d" has a third, so both are
  // Malformed.
  const auto firstDot = token.find('.');
  const auto secondDot = firstDot == std::string_view::npos ? firstDot : token.find('.', firstDot + 1);
  if (secondDot == std::string_view::npos || token.find('.', secondDot + 1) != std::string_view::npos) {
    return Problem::Malformed;
  }
  const auto header = secrets::base64UrlDecode(token.substr(0, firstDot));
  const auto payload = secrets::base64UrlDecode(token.substr(firstDot + 1, secondDot - firstDot - 1));
  const auto signature = secrets::base64UrlDecode(token.substr(secondDot + 1));
  if (!header || !payload || !signature) return Problem::Malformed;
  const auto headerJson = json::parse(*header, nullptr, false);
  const auto claims = json::parse(*payload, nullptr, false);
  if (!headerJson.is_object() || !claims.is_object()) return Problem::Malformed;
  if (headerJson.value("alg", "") != "HS256") return Problem::Algorithm;
  // The MAC covers the token's own text before the second dot, not a re-encoding of the parsed
  // JSON.
  if (!secrets::constantTimeEqual(*signature, secrets::hmacSha256(secret, token.substr(0, secondDot)))) {
    return Problem::Signature;
  }
  const auto exp = claims.find("exp");
  // A non-integer exp counts as expired, and so does an exp equal to now: with now 1000, exp 1000
  // fails and exp 1001 passes.
  if (exp == claims.end() || !exp->is_number_integer() || exp->get<std::int64_t>() <= now) return Problem::Expired;
  return claims;
}

}  // namespace pilvo::jwt
