#include "cloud_dev/connection_pool.hpp"

namespace pilvo::cloud {

namespace {

// Instants leave the database in UTC ("…+00:00"), as the hosted service answers.
void prepare(pg::Connection& connection) { connection.run("set time zone 'UTC'"); }

}  // namespace

ConnectionPool::ConnectionPool(std::string conninfo, std::size_t size)
    : conninfo_(std::move(conninfo)), unopened_(size) {}

ConnectionPool::Lease ConnectionPool::lease() {
  std::unique_ptr<pg::Connection> connection;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    available_.wait(lock, [this] { return !idle_.empty() || unopened_ > 0; });
    if (!idle_.empty()) {
      connection = std::move(idle_.back());
      idle_.pop_back();
    } else {
      --unopened_;
    }
  }
  try {
    if (!connection) {
      connection = std::make_unique<pg::Connection>(conninfo_);
      prepare(*connection);
    } else if (!connection->healthy()) {
      connection->reset();
      prepare(*connection);
    }
    return Lease(*this, std::move(connection));
  } catch (...) {
    // The slot stays free for the next attempt; the error goes to the caller.
    std::lock_guard<std::mutex> lock(mutex_);
    ++unopened_;
    available_.notify_one();
    throw;
  }
}

void ConnectionPool::giveBack(std::unique_ptr<pg::Connection> connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  idle_.push_back(std::move(connection));
  available_.notify_one();
}

}  // namespace pilvo::cloud
