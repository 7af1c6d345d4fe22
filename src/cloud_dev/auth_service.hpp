#pragma once

#include "cloud_dev/caller.hpp"
#include "cloud_dev/clock.hpp"
#include "cloud_dev/cloud_http.hpp"
#include "cloud_dev/cloud_settings.hpp"
#include "cloud_dev/connection_pool.hpp"
#include "cloud_dev/outbox.hpp"

namespace pilvo::cloud {

// The /auth/v1 calls: e-mail and password accounts, sessions with signed,
// expiring access tokens and rotating refresh tokens, mailed links for
// confirmation and recovery. Errors use the hosted auth service's shape
// {"code": status, "error_code": ..., "msg": ...}.
class AuthService {
 public:
  AuthService(ConnectionPool& pool, const CloudSettings& settings, const Clock& clock, Outbox& outbox)
      : pool_(pool), settings_(settings), clock_(clock), outbox_(outbox) {}

  // Answers any request under /auth/v1/.
  Answer handle(const Request& request);

 private:
  Answer signUp(const Request& request);
  Answer passwordGrant(const Request& request);
  Answer refreshGrant(const Request& request);
  Answer recover(const Request& request);
  Answer verify(const Request& request);
  Answer logout(const Request& request);
  Answer user(const Request& request);

  ConnectionPool& pool_;
  const CloudSettings& settings_;
  const Clock& clock_;
  Outbox& outbox_;
};

}  // namespace pilvo::cloud
