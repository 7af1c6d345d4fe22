#include "cloud_dev/connection_pool.hpp"

namespace pilvo::cloud {

ConnectionPool::ConnectionPool(std::string conninfo, std::size_t size)
    : conninfo_(std::move(conninfo)), unopened_(size) {}

ConnectionPool::Lease ConnectionPool::lease() {
  std::unique_lock<std::mutex> lock(mutex_);
  available_.wait(lock, [this] { return !idle_.empty() || unopened_ > 0; });
  if (!idle_.empty()) {
    auto connection = std::move(idle_.back());
    idle_.pop_back();
    lock.unlock();
    if (!connection->healthy()) {
      connection->reset();
      connection->run("set time zone 'UTC'");
    }
    return Lease(*this, std::move(connection));
  }
  --unopened_;
  lock.unlock();
  try {
    auto connection = std::make_unique<pg::Connection>(conninfo_);
    // Instants leave the database in UTC ("…+00:00"), as the hosted service answers.
    connection->run("set time zone 'UTC'");
    return Lease(*this, std::move(connection));
  } catch (...) {
    // The slot stays free for the next attempt; the error goes to the caller.
    std::lock_guard<std::mutex> relock(mutex_);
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
