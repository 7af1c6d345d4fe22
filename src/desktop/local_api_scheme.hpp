#pragma once

#include "desktop/background_worker.hpp"
#include "server/local_api.hpp"
#include "shell/scheme.hpp"

#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace pilvo {

// Carries the local API over the desktop program's document scheme, so that
// the pages' /api/ calls reach the same handlers as under `pilvo serve`. Only
// pages of the program's own windows, on its own origin, are answered;
// others get 403. Answers are made on threads of their own (a model may take
// seconds) and stream to the page as they are produced; a page that goes
// away cancels its answer.
class LocalApiScheme {
 public:
  // `origin` is the scheme's origin, "pilvo://localhost".
  LocalApiScheme(std::shared_ptr<const LocalApi> api, std::string origin);
  // Cancels the answers in progress and waits for them.
  ~LocalApiScheme();
  LocalApiScheme(const LocalApiScheme&) = delete;
  LocalApiScheme& operator=(const LocalApiScheme&) = delete;

  // On the event loop; the reply is given later, from a worker.
  void handle(shell::SchemeRequest request, shell::SchemeReply reply);

 private:
  void answer(ApiRequest request, shell::SchemeReply reply);

  std::shared_ptr<const LocalApi> api_;
  std::string origin_;
  std::mutex mutex_;
  std::set<std::shared_ptr<Cancellation>> inProgress_;
  bool stopping_ = false;
  BackgroundWorker workers_;  // last: destroyed first, after the cancelling
};

}  // namespace pilvo
