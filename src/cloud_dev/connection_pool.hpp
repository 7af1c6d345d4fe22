#pragma once

#include "cloud_dev/pg.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pilvo::cloud {

// A fixed number of connections shared by the request threads. A lease gives
// one back when it goes out of scope; a broken connection is reopened on the
// next lease.
class ConnectionPool {
 public:
  ConnectionPool(std::string conninfo, std::size_t size);

  class Lease {
   public:
    Lease(ConnectionPool& pool, std::unique_ptr<pg::Connection> connection)
        : pool_(&pool), connection_(std::move(connection)) {}
    Lease(Lease&&) = default;
    Lease& operator=(Lease&&) = default;
    ~Lease() {
      if (connection_) pool_->giveBack(std::move(connection_));
    }
    pg::Connection& operator*() { return *connection_; }
    pg::Connection* operator->() { return connection_.get(); }

   private:
    ConnectionPool* pool_;
    std::unique_ptr<pg::Connection> connection_;
  };

  Lease lease();

 private:
  void giveBack(std::unique_ptr<pg::Connection> connection);
  std::string conninfo_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<pg::Connection>> idle_;
  std::size_t unopened_;
};

}  // namespace pilvo::cloud
