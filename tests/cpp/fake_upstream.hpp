#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace pilvo::testing {

// A small server on loopback standing in for a service behind the local API
// (a language model, a speech or a transcription server). A subclass adds
// its routes and then calls start(); it keeps no data of its own, so that
// the routes only touch what this base holds while the server stops.
class FakeUpstream {
 public:
  virtual ~FakeUpstream() {
    release();
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  FakeUpstream(const FakeUpstream&) = delete;
  FakeUpstream& operator=(const FakeUpstream&) = delete;

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Lets the routes that hang answer, and those that trickle end.
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  // Blocks until `count` requests hang (or fails after a generous bound, so
  // that a broken test ends instead of hanging).
  bool waitForHanging(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return hanging_ >= count; });
  }

  // How many requests hang now, for callers that keep a loop running.
  int hanging() const {
    std::lock_guard lock(mutex_);
    return hanging_;
  }

  std::string lastBody() const {
    std::lock_guard lock(mutex_);
    return lastBody_;
  }
  std::string lastAuthorization() const {
    std::lock_guard lock(mutex_);
    return lastAuthorization_;
  }
  // The fields of the last multipart form, by name (a file's content too).
  std::map<std::string, std::string> lastForm() const {
    std::lock_guard lock(mutex_);
    return lastForm_;
  }
  std::map<std::string, std::string> lastFormTypes() const {
    std::lock_guard lock(mutex_);
    return lastFormTypes_;
  }

 protected:
  FakeUpstream() = default;

  void start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the fake upstream could not bind");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }

  void record(const httplib::Request& request) {
    std::lock_guard lock(mutex_);
    lastBody_ = request.body;
    lastAuthorization_ = request.get_header_value("Authorization");
    lastForm_.clear();
    lastFormTypes_.clear();
    for (const auto& [name, file] : request.files) {
      lastForm_[name] = file.content;
      lastFormTypes_[name] = file.content_type;
    }
  }

  // Waits until released, counted as hanging meanwhile.
  void hang() {
    std::unique_lock lock(mutex_);
    ++hanging_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
  }

  // Whether the server was released within `pause`.
  bool releasedWithin(std::chrono::milliseconds pause) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, pause, [this] { return released_; });
  }

  // A chunked body of these pieces, each written on its own.
  static void streamPieces(httplib::Response& response, const char* type, std::vector<std::string> pieces) {
    response.set_chunked_content_provider(type, [pieces = std::move(pieces)](std::size_t, httplib::DataSink& sink) {
      for (const auto& piece : pieces) {
        if (!sink.write(piece.data(), piece.size())) return false;
      }
      sink.done();
      return true;
    });
  }

  httplib::Server server_;

 private:
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  int hanging_ = 0;
  std::string lastBody_;
  std::string lastAuthorization_;
  std::map<std::string, std::string> lastForm_;
  std::map<std::string, std::string> lastFormTypes_;
};

// Releases the fake when it goes out of scope. Declared right after a relay
// started on another thread, it lets that relay end before the relay's
// future is waited for, however the test ends (a failed assertion included).
class ReleaseOnExit {
 public:
  explicit ReleaseOnExit(FakeUpstream& fake) : fake_(fake) {}
  ~ReleaseOnExit() { fake_.release(); }
  ReleaseOnExit(const ReleaseOnExit&) = delete;
  ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;

 private:
  FakeUpstream& fake_;
};

}  // namespace pilvo::testing
