/*
 * Keeps the list of armed faults and serves the /__dev/ endpoints that arm, list and clear them,
 * advance the clock and list outbox mail. take is consulted per request and hands out the first
 * matching fault, counting it down. take and the fault endpoint both hold mutex_, so arming and
 * taking can run on different threads.
 */
#include "cloud_dev/test_hooks.hpp"

#include <nlohmann/json.hpp>

namespace pilvo::cloud {

using nlohmann::json;

namespace {

const char* kindName(TestHooks::Kind kind) {
  switch (kind) {
    case TestHooks::Kind::Fail:
      return "fail";
    case TestHooks::Kind::Timeout:
      return "timeout";
    case TestHooks::Kind::DropAck:
      return "drop-ack";
  }
  // Reached only for a value outside the three kinds.
  return "";
}

json describe(const TestHooks::Fault& fault) {
  return {{"kind", kindName(fault.kind)}, {"count", fault.remaining}, {"path", fault.path},
          {"method", fault.method},       {"status", fault.status},   {"delayMs", fault.delayMs}};
}

Answer refuse(const std::string& message) { return jsonAnswer(400, {{"message", message}}); }

}  // namespace

std::optional<TestHooks::Fault> TestHooks::take(const Request& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    // Faults match by path prefix and, when set, by exact method; the earliest armed match wins.
    if (request.path.rfind(it->path, 0) != 0 || (!it->method.empty() && it->method != request.method)) continue;
    auto fault = *it;
    // The copy keeps the count from before the decrement. A fault armed with count 2 is returned
    // with 2, then with 1, and is erased after the second take.
    if (--it->remaining <= 0) faults_.erase(it);
    return fault;
  }
  return std::nullopt;
}

Answer TestHooks::handle(const Request& request) {
  if (request.path == "/__dev/faults") {
    std::lock_guard<std::mutex> lock(mutex_);
    if (request.method == "DELETE") {
      faults_.clear();
      return emptyAnswer(204);
    }
    if (request.method == "POST") {
      const auto body = json::parse(request.body.empty() ? "{}" : request.body, nullptr, false);
      if (!body.is_object()) return refuse("body must be a JSON object");
      const auto kind = body.value("kind", "");
      // The defaults are count 1, an empty path and method that match every request, and a delay
      // of 20000 ms. The status is set per kind below.
      Fault fault{Kind::Fail, body.value("count", 1), body.value("path", ""), body.value("method", ""), 0,
                  body.value("delayMs", 20000)};
      if (kind == "fail") {
        fault.kind = Kind::Fail;
        fault.status = body.value("status", 500);
      } else if (kind == "timeout") {
        fault.kind = Kind::Timeout;
        // A timeout always answers 504, and any status in the body is ignored.
        fault.status = 504;
      } else if (kind == "drop-ack") {
        fault.kind = Kind::DropAck;
        fault.status = body.value("status", 502);
      } else {
        return refuse("kind must be fail, timeout or drop-ack");
      }
      // This is checked after the kind, so a fail with status 302 is refused here.
      if (fault.remaining < 1 || fault.delayMs < 0 || fault.status < 400 || fault.status > 599) {
        return refuse("count must be 1 or more, delayMs 0 or more, status 400 to 599");
      }
      faults_.push_back(fault);
      return jsonAnswer(201, describe(fault));
    }
    // Any other method on /__dev/faults lists the armed faults.
    json armed = json::array();
    for (const auto& fault : faults_) armed.push_back(describe(fault));
    return jsonAnswer(200, armed);
  }
  if (request.path == "/__dev/clock" && request.method == "POST") {
    const auto body = json::parse(request.body.empty() ? "{}" : request.body, nullptr, false);
    if (!body.is_object() || !body.contains("advanceSeconds") || !body["advanceSeconds"].is_number_integer()) {
      return refuse("advanceSeconds must be a whole number");
    }
    clock_.advance(body["advanceSeconds"].get<std::int64_t>());
    return jsonAnswer(200, {{"now", clock_.now()}});
  }
  if (request.path == "/__dev/mail" && request.method == "GET") {
    json mails = json::array();
    for (const auto& mail : outbox_.all()) mails.push_back({{"to", mail.to}, {"purpose", mail.purpose}, {"link", mail.link}});
    return jsonAnswer(200, mails);
  }
  return jsonAnswer(404, {{"message", "Unknown test hook"}});
}

}  // namespace pilvo::cloud
