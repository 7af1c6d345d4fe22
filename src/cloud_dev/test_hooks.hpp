#pragma once

#include "cloud_dev/clock.hpp"
#include "cloud_dev/cloud_http.hpp"
#include "cloud_dev/outbox.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pilvo::cloud {

// Hooks for tests only, served under /__dev/ and present only when cloud-dev
// is started with --test-hooks. They arm faults for the next requests, move
// the token clock and show the mails that were "sent".
//
//   POST   /__dev/faults  {"kind": "fail" | "timeout" | "drop-ack",
//                          "count": 1, "path": "/rest/v1/rpc/", "method": "POST",
//                          "status": 500, "delayMs": 20000}
//   GET    /__dev/faults  the faults still armed
//   DELETE /__dev/faults  disarms all
//   POST   /__dev/clock   {"advanceSeconds": 3600}
//   GET    /__dev/mail    [{"to", "purpose", "link"}]
//
// fail:     the request is not carried out; answers status (default 500).
// timeout:  not carried out; the answer waits delayMs, then 504.
// drop-ack: carried out and committed; the answer is replaced by status
//           (default 502), as when a connection breaks after the commit.
class TestHooks {
 public:
  enum class Kind { Fail, Timeout, DropAck };
  struct Fault {
    Kind kind;
    int remaining;
    std::string path;    // prefix of the request path; empty matches all
    std::string method;  // empty matches all
    int status;
    int delayMs;
  };

  TestHooks(Clock& clock, const Outbox& outbox) : clock_(clock), outbox_(outbox) {}

  // The armed fault for this request, if any, counted down by one.
  std::optional<Fault> take(const Request& request);
  // Answers a request under /__dev/.
  Answer handle(const Request& request);

 private:
  Clock& clock_;
  const Outbox& outbox_;
  std::mutex mutex_;
  std::vector<Fault> faults_;
};

}  // namespace pilvo::cloud
