#pragma once

#include "cloud_dev/caller.hpp"
#include "cloud_dev/cloud_http.hpp"
#include "cloud_dev/connection_pool.hpp"

namespace pilvo::cloud {

// The /rest/v1 calls: reads and writes of the exposed tables with the query
// syntax the client uses (select, eq/neq/… filters, order, limit), and the
// remote procedures under /rest/v1/rpc/. Each request is one transaction as
// the caller, so the migrations' access rules decide what it may see or do.
class RestService {
 public:
  RestService(ConnectionPool& pool, long maxRows) : pool_(pool), maxRows_(maxRows) {}
  Answer handle(const Request& request, const Caller& caller);

 private:
  ConnectionPool& pool_;
  long maxRows_;
};

}  // namespace pilvo::cloud
