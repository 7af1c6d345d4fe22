/*
 * Turns the Authorization header into a Caller, anonymous or authenticated, or into the
 * jwt::Problem that refused it. CallerTransaction then opens a transaction and sets the caller's
 * role and claims, so the database's own rules see who is asking.
 */
#include "cloud_dev/caller.hpp"

#include "core/ascii.hpp"

namespace pilvo::cloud {

std::variant<Caller, jwt::Problem> identify(const Request& request, const CloudSettings& settings, std::int64_t now) {
  const auto authorization = request.header("authorization");
  static const std::string kBearer = "bearer ";
  std::string token;
  // The prefix match ignores case, and the header must be longer than "bearer " so a token follows
  // it.
  if (authorization.size() > kBearer.size()) {
    if (lowerAscii(authorization.substr(0, kBearer.size())) == kBearer) token = authorization.substr(kBearer.size());
  }
  // No bearer, or the publishable key as bearer, is anonymous, and its claims hold only role
  // "anon".
  if (token.empty() || token == settings.publishableKey) return Caller{"anon", {{"role", "anon"}}};
  auto verified = jwt::verify(token, settings.jwtSecret, now);
  if (auto* problem = std::get_if<jwt::Problem>(&verified)) return *problem;
  auto claims = std::get<nlohmann::json>(std::move(verified));
  const auto role = claims.value("role", "");
  // A signed token is accepted only with role "authenticated" and a string sub. Anything else is
  // reported as Malformed.
  if (role != "authenticated" || !claims.contains("sub") || !claims["sub"].is_string()) return jwt::Problem::Malformed;
  return Caller{role, std::move(claims)};
}

CallerTransaction::CallerTransaction(pg::Connection& connection, const Caller& caller)
    : connection_(connection), transaction_(connection) {
  // set_config with true as its third argument scopes both settings to the current transaction, so
  // they end when it ends.
  connection_.query("select set_config('role', $1, true), set_config('request.jwt.claims', $2, true)",
                    {caller.authenticated() ? "authenticated" : "anon", caller.claims.dump()});
}

}  // namespace pilvo::cloud
