#pragma once

#include "cloud_dev/cloud_http.hpp"
#include "cloud_dev/cloud_settings.hpp"
#include "cloud_dev/jwt.hpp"
#include "cloud_dev/pg.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <variant>

namespace pilvo::cloud {

// Who a request speaks for: role "anon" without a user token, or
// "authenticated" with the verified claims of the access token.
struct Caller {
  std::string role;
  nlohmann::json claims;
  std::string userId() const { return claims.value("sub", ""); }
  bool authenticated() const { return role == "authenticated"; }
};

// Reads the Authorization header. A bearer equal to the publishable key is
// anonymous, as with the hosted gateway.
std::variant<Caller, jwt::Problem> identify(const Request& request, const CloudSettings& settings, std::int64_t now);

// One transaction as the caller: role switched and request.jwt.claims set, so
// the database's access rules decide. Rolled back unless committed.
class CallerTransaction {
 public:
  CallerTransaction(pg::Connection& connection, const Caller& caller);
  pg::Result query(const char* sql, const std::vector<pg::Param>& params = {}) {
    return connection_.query(sql, params);
  }
  void commit() { transaction_.commit(); }

 private:
  pg::Connection& connection_;
  pg::Transaction transaction_;
};

}  // namespace pilvo::cloud
