/*
 * Plays the hosted gateway in a fixed order: preflights first, then test-hook paths, then injected
 * faults, and only then route. route checks the apikey, dispatches on path prefix, identifies the
 * caller from the token for REST and storage, and turns database errors into REST-style JSON.
 * Every answer that handle returns goes through withCors.
 */
#include "cloud_dev/cloud_router.hpp"

#include "cloud_dev/secrets.hpp"

#include <chrono>
#include <iostream>
#include <thread>

namespace pilvo::cloud {

namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

Answer gatewayError(int status, const std::string& message, const std::string& hint = {}) {
  nlohmann::json body{{"message", message}};
  if (!hint.empty()) body["hint"] = hint;
  return jsonAnswer(status, body);
}

// Malformed, like any value the switch does not return for, falls through to the compact-decode
// message.
const char* tokenProblemText(jwt::Problem problem) {
  switch (problem) {
    case jwt::Problem::Expired:
      return "JWT expired";
    case jwt::Problem::Signature:
      return "JWSError JWSInvalidSignature";
    case jwt::Problem::Algorithm:
      return "JWSError (JSONDecodeError \"Wrong algorithm\")";
    case jwt::Problem::Malformed:
      break;
  }
  return "JWSError (CompactDecodeError Invalid number of parts: Expected 3 parts; got 1)";
}

}  // namespace

CloudRouter::CloudRouter(ConnectionPool& pool, const CloudSettings& settings, Clock& clock, Outbox& outbox,
                         bool testHooks)
    : settings_(settings),
      clock_(clock),
      auth_(pool, settings, clock, outbox),
      rest_(pool, settings.maxRows),
      storage_(pool, settings),
      hooks_(testHooks ? std::make_unique<TestHooks>(clock, outbox) : nullptr) {}

Answer CloudRouter::handle(const Request& request) {
  // Preflights are answered before the apikey check because browsers send them without the
  // request's custom headers. The headers the browser asks for are echoed back; otherwise a fixed
  // list is offered.
  if (request.method == "OPTIONS") {
    auto answer = emptyAnswer(204);
    const auto asked = request.header("access-control-request-headers");
    answer.headers.emplace_back("Access-Control-Allow-Methods", "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
    answer.headers.emplace_back("Access-Control-Allow-Headers",
                                asked.empty() ? "authorization, apikey, content-type, prefer, x-upsert, x-client-info"
                                              : asked);
    answer.headers.emplace_back("Access-Control-Max-Age", "86400");
    return withCors(std::move(answer), request);
  }
  // Paths under /__dev/ go to the hooks with no apikey check and no fault injection, but only when
  // hooks exist. Without hooks, such paths fall through to route like any other path.
  if (hooks_ && startsWith(request.path, "/__dev/")) return withCors(hooks_->handle(request), request);

  std::optional<TestHooks::Fault> fault;
  if (hooks_) fault = hooks_->take(request);
  // Fail and Timeout answer without routing, so the request changes nothing. DropAck routes first,
  // so its change is made, but the client still sees an error, as when an answer is lost on the
  // way.
  if (fault && fault->kind == TestHooks::Kind::Fail) {
    return withCors(gatewayError(fault->status, "Injected failure"), request);
  }
  if (fault && fault->kind == TestHooks::Kind::Timeout) {
    std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
    return withCors(gatewayError(504, "Injected time-out"), request);
  }
  auto answer = route(request);
  if (fault && fault->kind == TestHooks::Kind::DropAck) answer = gatewayError(fault->status, "Injected lost answer");
  return withCors(std::move(answer), request);
}

Answer CloudRouter::route(const Request& request) {
  // The link in a mail is opened by the browser, without a key.
  const bool keyless = request.method == "GET" && request.path == "/auth/v1/verify";
  if (!keyless) {
    auto key = request.header("apikey");
    // The header wins over the query parameter.
    if (key.empty()) key = request.param("apikey");
    if (key.empty()) {
      return gatewayError(401, "No API key found in request", "No `apikey` request header or url param was found.");
    }
    if (!secrets::constantTimeEqual(key, settings_.publishableKey)) {
      return gatewayError(401, "Invalid API key", "Double check your Supabase `anon` or `service_role` API key.");
    }
  }
  try {
    // Auth paths are handed over before any token check; only REST and storage go through identify
    // below.
    if (startsWith(request.path, "/auth/v1/")) return auth_.handle(request);
    const bool rest = startsWith(request.path, "/rest/v1/");
    const bool storage = startsWith(request.path, "/storage/v1/");
    if (startsWith(request.path, "/functions/v1/")) {
      return jsonAnswer(404, {{"code", "NOT_FOUND"}, {"message", "Requested function was not found"}});
    }
    if (!rest && !storage) return gatewayError(404, "no Route matched with those values");

    // identify yields either a Caller or the jwt::Problem that made the bearer token unusable.
    auto identified = identify(request, settings_, clock_.now());
    if (auto* problem = std::get_if<jwt::Problem>(&identified)) {
      // Storage answers in its own 403 shape, saying only "jwt expired" or "invalid signature".
      // REST answers 401 with PGRST303 for an expired token and PGRST301 otherwise, and repeats
      // the message in WWW-Authenticate.
      if (storage) {
        return storageError(403, "Unauthorized", *problem == jwt::Problem::Expired ? "jwt expired" : "invalid signature");
      }
      const bool expired = *problem == jwt::Problem::Expired;
      auto answer = jsonAnswer(401, {{"code", expired ? "PGRST303" : "PGRST301"},
                                     {"details", nullptr},
                                     {"hint", nullptr},
                                     {"message", tokenProblemText(*problem)}});
      answer.headers.emplace_back("WWW-Authenticate", std::string("Bearer error=\"invalid_token\", error_description=\"") +
                                                          tokenProblemText(*problem) + "\"");
      return answer;
    }
    const auto& caller = std::get<Caller>(identified);
    return rest ? rest_.handle(request, caller) : storage_.handle(request, caller);
  } catch (const pg::Error& error) {
    std::cerr << "cloud-dev: " << request.method << " " << request.path << ": " << error.sqlstate() << " "
              << error.what() << std::endl;
    const bool unavailable = startsWith(error.sqlstate(), "08");
    return jsonAnswer(unavailable ? 503 : 500,
                      {{"code", unavailable ? "PGRST000" : error.sqlstate()},
                       {"details", nullptr},
                       {"hint", nullptr},
                       {"message", unavailable ? "Database client error. Retrying the connection." : error.what()}});
  }
}

// With allowOrigin "*", every answer allows any origin. Otherwise only a request whose Origin
// equals allowOrigin exactly gets the header, plus Vary: Origin so that caches keep answers per
// origin; a mismatch gets no allow-origin header at all.
Answer CloudRouter::withCors(Answer answer, const Request& request) const {
  const auto origin = request.header("origin");
  if (settings_.allowOrigin == "*") {
    answer.headers.emplace_back("Access-Control-Allow-Origin", "*");
  } else if (origin == settings_.allowOrigin) {
    answer.headers.emplace_back("Access-Control-Allow-Origin", origin);
    answer.headers.emplace_back("Vary", "Origin");
  }
  answer.headers.emplace_back("Access-Control-Expose-Headers", "Content-Range, Content-Location, Preference-Applied");
  return answer;
}

}  // namespace pilvo::cloud
