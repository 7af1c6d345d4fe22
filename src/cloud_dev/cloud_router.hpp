#pragma once

#include "cloud_dev/auth_service.hpp"
#include "cloud_dev/clock.hpp"
#include "cloud_dev/cloud_http.hpp"
#include "cloud_dev/cloud_settings.hpp"
#include "cloud_dev/connection_pool.hpp"
#include "cloud_dev/outbox.hpp"
#include "cloud_dev/rest_service.hpp"
#include "cloud_dev/storage_service.hpp"
#include "cloud_dev/test_hooks.hpp"

#include <memory>

namespace pilvo::cloud {

// What the hosted project's gateway does before the services: CORS, the
// apikey check, the caller's identity from the bearer token; then the auth,
// REST and storage services. The test hooks exist only when asked for.
class CloudRouter {
 public:
  CloudRouter(ConnectionPool& pool, const CloudSettings& settings, Clock& clock, Outbox& outbox, bool testHooks);
  Answer handle(const Request& request);

 private:
  Answer route(const Request& request);
  Answer withCors(Answer answer, const Request& request) const;

  const CloudSettings& settings_;
  Clock& clock_;
  AuthService auth_;
  RestService rest_;
  StorageService storage_;
  std::unique_ptr<TestHooks> hooks_;
};

}  // namespace pilvo::cloud
