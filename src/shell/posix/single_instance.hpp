#pragma once

#include "shell/shell.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace pilvo::shell {

struct HandOverTimeouts {
  std::chrono::milliseconds findRunning{1000};  // the first may still be setting up
  std::chrono::milliseconds handOver{10000};    // for the first to take the launch
};

// One running instance per user: a lock file held for the process's life and
// a Unix socket beside it through which later launches hand over. Both live
// in a folder only this user can enter.
class SingleInstance {
 public:
  // The per-user folder for an application identifier.
  static std::filesystem::path folderFor(const std::string& identifier);

  // Becomes the running instance, or, when one already runs, hands the launch
  // over to it and answers nullopt. Throws std::runtime_error when the folder,
  // lock or socket cannot be set up.
  static std::optional<SingleInstance> acquire(const std::filesystem::path& folder, const Launch& launch,
                                               HandOverTimeouts timeouts = {});

  SingleInstance(SingleInstance&&) noexcept;
  SingleInstance& operator=(SingleInstance&&) noexcept;
  ~SingleInstance();

  // Readable when a later launch is connecting; watch it on the event loop.
  int listeningDescriptor() const;
  // Takes one waiting hand-over and acknowledges it; nullopt when the
  // connection was not a well-formed hand-over from this user.
  std::optional<Launch> takeHandOver();

 private:
  struct State;
  explicit SingleInstance(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace pilvo::shell
