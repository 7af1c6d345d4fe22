// cloud-dev's request handling on a real PostgreSQL with the shipped
// migrations: the gateway rules, the auth service with an injected clock,
// the REST reads, the remote procedure, attachments, storage and the test
// hooks, driven as the client sends them (without a socket).
#include "cloud_database.hpp"
#include "cloud_dev/cloud_router.hpp"
#include "cloud_dev/secrets.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pilvo::cloud {
namespace {

using nlohmann::json;
using testing::randomUuid;

// The gateway key for every fixture here; a request with any other apikey value is refused.
constexpr const char* kKey = "sb_publishable_TestKeyForCloudDevRouter12345678";
// Fixed id of the app_pin record, so the PIN read can address it by id.
constexpr const char* kPinId = "00000000-0000-4000-8000-000000000001";
// The client's full read: seven columns, every kind except app_pin, oldest update first.
constexpr const char* kReadAll =
    "select=id,operation_id,kind,payload,revision,deleted_at,updated_at&kind=neq.app_pin&order=updated_at.asc";

// A PIN hash record as devices make it: a 16-byte salt and a 32-byte hash.
json pinRecord() {
  // Compared whole against what the PIN read later returns.
  return {{"version", 2},
          {"salt", "AAECAwQFBgcICQoLDA0ODw=="},
          {"hash", "YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWE="},
          {"iterations", 310000}};
}

// Decodes %XX as the HTTP library does before a request reaches the router.
std::string decoded(const std::string& text) {
  // Replaces %XX with its byte only when two characters follow the '%'; '+' and every other
  // character pass through unchanged.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Splits on '&', then at the first '='. Names stay raw, values are decoded, and a pair without '='
// gets an empty value, so "a=b%3Dc&d" gives a="b=c" and d="".
std::vector<std::pair<std::string, std::string>> queryOf(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> query;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    const auto pair = text.substr(start, end - start);
    const auto eq = pair.find('=');
    query.emplace_back(pair.substr(0, eq), eq == std::string::npos ? "" : decoded(pair.substr(eq + 1)));
    start = end + 1;
  }
  return query;
}

// The first header with exactly this name, or an empty string when there is none.
std::string headerOf(const Answer& answer, const std::string& name) {
  for (const auto& [key, value] : answer.headers) {
    if (key == name) return value;
  }
  return {};
}

// An empty body reads as null so a test can still index it; a body that isn't JSON throws.
json bodyOf(const Answer& answer) { return json::parse(answer.body.empty() ? "null" : answer.body); }

// Builds one router per test over the shared database, with a pool of four connections. The
// injected clock reads now on each call, so a test moves time by adding to now. The router is made
// last, once settings are filled in and the outbox exists.
class CloudDev : public ::testing::Test {
 protected:
  explicit CloudDev(bool hooks = false, bool confirmEmail = false)
      : pool(testing::cloudConninfo(), 4), clock([this] { return now.load(); }) {
    settings.publishableKey = kKey;
    settings.jwtSecret = "rahasia-penanda-token-untuk-uji-cloud-dev";
    settings.publicUrl = "http://127.0.0.1:54321";
    settings.siteUrl = "http://127.0.0.1:8787";
    settings.redirectOrigins = {"https://pilvo.app"};
    // The lowest count the options accept, which keeps password hashing short in tests.
    settings.passwordIterations = 1000;
    settings.confirmEmail = confirmEmail;
    // The upload test sends 65 bytes to exceed this limit.
    settings.maxUploadBytes = 64;
    outbox = std::make_unique<Outbox>(false);
    router = std::make_unique<CloudRouter>(pool, settings, clock, *outbox, hooks);
  }

  // Splits the target at '?' and decodes the query as the HTTP library would. The apikey is added
  // only when the caller gave none, so passing an empty one tests a missing key. A JSON body sets
  // the content type, and a token becomes a Bearer header.
  Answer send(const std::string& method, const std::string& target, const json& body = nullptr,
              std::map<std::string, std::string> headers = {}, const std::string& token = "") {
    const auto question = target.find('?');
    Request request{method, target.substr(0, question),
                    question == std::string::npos ? decltype(Request::query){} : queryOf(target.substr(question + 1)),
                    {}, body.is_null() ? "" : body.dump()};
    request.headers = std::move(headers);
    if (!request.headers.count("apikey")) request.headers["apikey"] = kKey;
    if (!body.is_null()) request.headers["content-type"] = "application/json";
    if (!token.empty()) request.headers["authorization"] = "Bearer " + token;
    return router->handle(request);
  }

  json signUp(const std::string& email, const std::string& password = "rahasia123") {
    // The redirect target is percent-encoded here and decoded again by queryOf.
    const auto answer = send("POST", "/auth/v1/signup?redirect_to=http%3A%2F%2F127.0.0.1%3A8787%2F%3Fauth%3Dconfirmed",
                             {{"email", email}, {"password", password}, {"data", {{"display_name", "Ani"}}}});
    EXPECT_EQ(answer.status, 200) << answer.body;
    return bodyOf(answer);
  }

  Answer push(const std::string& token, const std::string& id, const std::string& operation, long expected,
              const json& payload = {{"title", "Beli susu"}}, const json& deletedAt = nullptr,
              const std::string& kind = "todo") {
    return send("POST", "/rest/v1/rpc/apply_record_change",
                {{"p_id", id},
                 {"p_operation_id", operation},
                 {"p_kind", kind},
                 {"p_payload", payload},
                 {"p_expected_revision", expected},
                 {"p_deleted_at", deletedAt}},
                {}, token);
  }

  int readAllStatus(const std::string& token) {
    return send("GET", std::string("/rest/v1/user_records?") + kReadAll, nullptr, {}, token).status;
  }

  json readAll(const std::string& token) {
    const auto answer = send("GET", std::string("/rest/v1/user_records?") + kReadAll, nullptr, {}, token);
    EXPECT_EQ(answer.status, 200) << answer.body;
    return bodyOf(answer);
  }

  // Seconds since the epoch. The start value is fixed so tests can compute expiry times from it.
  std::atomic<std::int64_t> now{1'750'000'000};
  ConnectionPool pool;
  Clock clock;
  CloudSettings settings;
  std::unique_ptr<Outbox> outbox;
  std::unique_ptr<CloudRouter> router;
};

// Eight random hex characters keep accounts apart across tests and across runs on the shared
// database.
std::string uniqueEmail() { return "u" + randomUuid().substr(0, 8) + "@contoh.id"; }

TEST_F(CloudDev, TheGatewayChecksTheKeyAndAnswersPreflightsAndCors) {
  // An empty apikey counts as missing and gets a different message from a wrong key. The CORS
  // header is sent even with a refusal.
  const auto missing = send("GET", std::string("/rest/v1/user_records?") + kReadAll, nullptr, {{"apikey", ""}});
  EXPECT_EQ(missing.status, 401);
  EXPECT_EQ(bodyOf(missing)["message"], "No API key found in request");
  const auto wrong = send("GET", "/rest/v1/user_records", nullptr, {{"apikey", "sb_publishable_not_the_right_one_000000000000"}});
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(bodyOf(wrong)["message"], "Invalid API key");
  EXPECT_EQ(headerOf(wrong, "Access-Control-Allow-Origin"), "*");

  // A preflight needs no key. It is answered 204, with the requested headers echoed back.
  const auto preflight = send("OPTIONS", "/rest/v1/rpc/apply_record_change", nullptr,
                              {{"apikey", ""}, {"origin", "https://pilvo.app"},
                               {"access-control-request-headers", "apikey,authorization,content-type,prefer,x-upsert"}});
  EXPECT_EQ(preflight.status, 204);
  EXPECT_EQ(headerOf(preflight, "Access-Control-Allow-Headers"), "apikey,authorization,content-type,prefer,x-upsert");
  EXPECT_NE(headerOf(preflight, "Access-Control-Allow-Methods").find("POST"), std::string::npos);

  EXPECT_EQ(send("POST", "/functions/v1/pilvo-api/chat", json::object()).status, 404);
  // Without hooks the test paths don't exist, and the functions path isn't served either.
  EXPECT_EQ(send("GET", "/__dev/faults").status, 404) << "test hooks exist only when asked for";
  // Anonymous callers reach no table.
  EXPECT_EQ(send("GET", std::string("/rest/v1/user_records?") + kReadAll).status, 401);
}

TEST_F(CloudDev, SignUpAndSignInGiveASessionWithAnExpiringSignedToken) {
  const auto email = uniqueEmail();
  // Spaces around the address are trimmed before it is stored.
  const auto session = signUp(" " + email + " ");
  EXPECT_EQ(session["token_type"], "bearer");
  EXPECT_EQ(session["expires_in"], 3600);
  // The token expires 3600 seconds after the injected clock's time at sign-up.
  EXPECT_EQ(session["expires_at"], now + 3600);
  EXPECT_EQ(session["user"]["email"], email);
  EXPECT_EQ(session["user"]["user_metadata"]["display_name"], "Ani");
  // The claims are the middle part of the token, between the first and last dots,
  // base64url-decoded.
  const auto claims = json::parse(*secrets::base64UrlDecode(
      session["access_token"].get<std::string>().substr(session["access_token"].get<std::string>().find('.') + 1,
                                                        session["access_token"].get<std::string>().rfind('.') -
                                                            session["access_token"].get<std::string>().find('.') - 1)));
  EXPECT_EQ(claims["sub"], session["user"]["id"]);
  EXPECT_EQ(claims["role"], "authenticated");

  const auto signIn = send("POST", "/auth/v1/token?grant_type=password", {{"email", email}, {"password", "rahasia123"}});
  EXPECT_EQ(signIn.status, 200);
  EXPECT_EQ(bodyOf(signIn)["user"]["id"], session["user"]["id"]);
  // Each sign-in issues a fresh refresh token for the same user.
  EXPECT_NE(bodyOf(signIn)["refresh_token"], session["refresh_token"]);
}

TEST_F(CloudDev, AccountErrorsHaveTheTextsTheClientMatches) {
  const auto email = uniqueEmail();
  signUp(email);
  struct Case {
    const char* name;
    std::string target;
    json body;
    int status;
    const char* errorCode;
    const char* message;
  };
  // A wrong password and an unknown address get the same answer.
  const std::vector<Case> cases{
      {"wrong password", "/auth/v1/token?grant_type=password", {{"email", email}, {"password", "salah-sekali"}}, 400,
       "invalid_credentials", "Invalid login credentials"},
      {"unknown address", "/auth/v1/token?grant_type=password", {{"email", uniqueEmail()}, {"password", "rahasia123"}},
       400, "invalid_credentials", "Invalid login credentials"},
      {"address taken", "/auth/v1/signup", {{"email", email}, {"password", "rahasia123"}}, 422, "user_already_exists",
       "User already registered"},
      {"short password", "/auth/v1/signup", {{"email", uniqueEmail()}, {"password", "12345"}}, 422, "weak_password",
       "Password should be at least 6 characters."},
      {"not an address", "/auth/v1/signup", {{"email", "ani@"}, {"password", "rahasia123"}}, 400, "validation_failed",
       "Unable to validate email address: invalid format"},
      {"unknown refresh token", "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", "tidak-ada"}}, 400,
       "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = send("POST", c.target, c.body);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(bodyOf(answer)["error_code"], c.errorCode);
    EXPECT_EQ(bodyOf(answer)["msg"], c.message);
  }
}

TEST_F(CloudDev, AccessTokensExpireOnTheInjectedClockAndARefreshRenewsThem) {
  const auto session = signUp(uniqueEmail());
  const auto token = session["access_token"].get<std::string>();
  // The token still works at issue time plus 3599 seconds and is refused at exactly plus 3600, so
  // it counts as expired once the clock reaches expires_at.
  now += 3599;
  EXPECT_EQ(send("GET", std::string("/rest/v1/user_records?") + kReadAll, nullptr, {}, token).status, 200);
  now += 1;
  const auto expired = send("GET", std::string("/rest/v1/user_records?") + kReadAll, nullptr, {}, token);
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(bodyOf(expired)["code"], "PGRST303");
  EXPECT_EQ(bodyOf(expired)["message"], "JWT expired");
  // The auth and storage paths refuse the expired token with 403, while the REST path answered
  // 401.
  EXPECT_EQ(send("GET", "/auth/v1/user", nullptr, {}, token).status, 403);
  EXPECT_EQ(send("POST", "/storage/v1/object/pilvo-private/a/b/c", nullptr, {}, token).status, 403);

  // A refresh needs no valid access token, and the new expiry counts from the current clock.
  const auto refreshed = send("POST", "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", session["refresh_token"]}});
  ASSERT_EQ(refreshed.status, 200);
  EXPECT_EQ(bodyOf(refreshed)["expires_at"], now + 3600);
  EXPECT_EQ(readAll(bodyOf(refreshed)["access_token"]), json::array());
}

TEST_F(CloudDev, RefreshTokensRotateAndAReuseLongAfterEndsTheSession) {
  const auto session = signUp(uniqueEmail());
  const auto first = session["refresh_token"].get<std::string>();
  const auto rotated = bodyOf(send("POST", "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", first}}));
  const auto second = rotated["refresh_token"].get<std::string>();
  EXPECT_NE(second, first);

  // Another tab that refreshed with the same token at the same moment gets
  // the same successor, so both keep one working session.
  now += 10;
  // Ten seconds later, the old token still yields the same successor it was first rotated to.
  const auto twin = send("POST", "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", first}});
  ASSERT_EQ(twin.status, 200);
  EXPECT_EQ(bodyOf(twin)["refresh_token"], second);

  // After a further rotation, 21 seconds after the first, reusing the first token is refused. That
  // ends the whole session, so even the newest refresh token stops working.
  const auto third = bodyOf(send("POST", "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", second}}));
  now += 11;
  const auto stale = send("POST", "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", first}});
  EXPECT_EQ(stale.status, 400);
  EXPECT_EQ(bodyOf(stale)["error_code"], "refresh_token_already_used");
  EXPECT_EQ(send("POST", "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", third["refresh_token"]}}).status,
            400)
      << "the whole session ended";
}

TEST_F(CloudDev, SignOutEndsTheSessionAndPasswordChangesTakeEffect) {
  const auto email = uniqueEmail();
  const auto session = signUp(email);
  const auto token = session["access_token"].get<std::string>();
  // Changing the password keeps the session. Setting the same password again is refused with
  // same_password.
  const auto changed = send("PUT", "/auth/v1/user", {{"password", "sandi-baru-123"}}, {}, token);
  EXPECT_EQ(changed.status, 200);
  EXPECT_EQ(bodyOf(changed)["email"], email);
  EXPECT_EQ(bodyOf(send("PUT", "/auth/v1/user", {{"password", "sandi-baru-123"}}, {}, token))["error_code"],
            "same_password");
  EXPECT_EQ(send("POST", "/auth/v1/token?grant_type=password", {{"email", email}, {"password", "rahasia123"}}).status, 400);
  EXPECT_EQ(send("POST", "/auth/v1/token?grant_type=password", {{"email", email}, {"password", "sandi-baru-123"}}).status,
            200);

  // After a local sign-out the same access token, though unexpired, gets session_not_found, so
  // access tokens are checked against their session. The refresh token ends with it.
  EXPECT_EQ(send("POST", "/auth/v1/logout?scope=local", nullptr, {}, token).status, 204);
  EXPECT_EQ(bodyOf(send("GET", "/auth/v1/user", nullptr, {}, token))["error_code"], "session_not_found");
  EXPECT_EQ(send("POST", "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", session["refresh_token"]}}).status,
            400);
}

TEST_F(CloudDev, ARecoveryLinkSignsInOnceAndOnlyWhileFresh) {
  const auto email = uniqueEmail();
  signUp(email);
  EXPECT_EQ(send("POST", "/auth/v1/recover?redirect_to=https%3A%2F%2Fpilvo.app%2F%3Fauth%3Drecovery", {{"email", email}}).status,
            200);
  // An unknown address gets the same 200 but no mail, so the outbox holds only the first link.
  EXPECT_EQ(send("POST", "/auth/v1/recover", {{"email", uniqueEmail()}}).status, 200) << "no hint which addresses exist";
  ASSERT_EQ(outbox->all().size(), 1u);
  const auto link = outbox->all()[0].link;
  ASSERT_EQ(link.rfind(settings.publicUrl + "/auth/v1/verify?", 0), 0u) << link;
  // The link starts with publicUrl; what follows is the path and query the router sees.
  const auto target = link.substr(settings.publicUrl.size());

  // Opened by the browser, without a key.
  const auto opened = send("GET", target, nullptr, {{"apikey", ""}});
  ASSERT_EQ(opened.status, 303);
  const auto location = headerOf(opened, "Location");
  ASSERT_EQ(location.rfind("https://pilvo.app/?auth=recovery#access_token=", 0), 0u) << location;
  EXPECT_NE(location.find("&type=recovery"), std::string::npos);
  EXPECT_NE(location.find("&refresh_token="), std::string::npos);
  EXPECT_NE(location.find("&expires_in=3600"), std::string::npos);
  // 13 is the length of "access_token=", so the token runs from there to the next '&'.
  const auto start = location.find("access_token=") + 13;
  const auto token = location.substr(start, location.find('&', start) - start);
  EXPECT_EQ(bodyOf(send("GET", "/auth/v1/user", nullptr, {}, token))["email"], email);

  // A second open of the same link finds it already used and redirects with otp_expired.
  const auto again = headerOf(send("GET", target, nullptr, {{"apikey", ""}}), "Location");
  EXPECT_NE(again.find("#error=access_denied&error_code=otp_expired"), std::string::npos) << again;

  // This link asks for an origin outside redirectOrigins and is opened 3601 seconds later. The
  // error redirect goes to siteUrl, not to the requested target.
  send("POST", "/auth/v1/recover?redirect_to=https%3A%2F%2Fevil.example%2F", {{"email", email}});
  now += 3601;
  const auto late = headerOf(send("GET", outbox->all().back().link.substr(settings.publicUrl.size()), nullptr, {{"apikey", ""}}),
                             "Location");
  EXPECT_EQ(late.rfind("http://127.0.0.1:8787#error=access_denied", 0), 0u) << "foreign targets fall back to the site: " << late;
}

// The same fixture with confirmEmail turned on.
class CloudDevConfirming : public CloudDev {
 protected:
  CloudDevConfirming() : CloudDev(false, true) {}
};

TEST_F(CloudDevConfirming, SignUpWaitsForTheConfirmationLink) {
  const auto email = uniqueEmail();
  // The sign-up answer is the user without a session. Password sign-in is refused until the
  // confirmation link is opened.
  const auto answer = send("POST", "/auth/v1/signup", {{"email", email}, {"password", "rahasia123"}});
  ASSERT_EQ(answer.status, 200);
  EXPECT_FALSE(bodyOf(answer).contains("access_token"));
  EXPECT_EQ(bodyOf(answer)["email"], email);
  EXPECT_EQ(bodyOf(send("POST", "/auth/v1/token?grant_type=password", {{"email", email}, {"password", "rahasia123"}}))["msg"],
            "Email not confirmed");
  const auto opened = send("GET", outbox->all().back().link.substr(settings.publicUrl.size()), nullptr, {{"apikey", ""}});
  EXPECT_NE(headerOf(opened, "Location").find("&type=signup"), std::string::npos);
  EXPECT_EQ(send("POST", "/auth/v1/token?grant_type=password", {{"email", email}, {"password", "rahasia123"}}).status, 200);
}

TEST_F(CloudDev, RecordsGoThroughTheProcedureAndComeBackInTheRead) {
  const auto token = signUp(uniqueEmail())["access_token"].get<std::string>();
  const auto id = randomUuid();
  const auto operation = randomUuid();
  // Expected revision 0 creates the record at revision 1.
  const auto created = push(token, id, operation, 0);
  ASSERT_EQ(created.status, 200) << created.body;
  EXPECT_EQ(bodyOf(created)["id"], id);
  EXPECT_EQ(bodyOf(created)["revision"], 1);
  EXPECT_EQ(bodyOf(created)["operation_id"], operation);

  // The answer was lost; the client sends the same operation again.
  const auto replay = push(token, id, operation, 0);
  EXPECT_EQ(replay.status, 200);
  // The repeat returns the stored row rather than making a second revision.
  EXPECT_EQ(bodyOf(replay)["revision"], 1);

  // A new operation with a stale expected revision gets 409, SQLSTATE 40001 and revision_conflict
  // in the message.
  const auto conflict = push(token, id, randomUuid(), 0, {{"title", "dari perangkat lain"}});
  EXPECT_EQ(conflict.status, 409);
  EXPECT_EQ(bodyOf(conflict)["code"], "40001");
  EXPECT_NE(bodyOf(conflict)["message"].get<std::string>().find("revision_conflict"), std::string::npos);

  // A deletion is a change with deleted_at set and the current revision expected; the payload
  // stays.
  const auto tombstone = push(token, id, randomUuid(), 1, {{"title", "Beli susu"}}, "2025-06-01T08:00:00.000Z");
  EXPECT_EQ(bodyOf(tombstone)["revision"], 2);
  const auto rows = readAll(token);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["id"], id);
  EXPECT_EQ(rows[0]["revision"], 2);
  // The timestamp comes back in PostgreSQL's text form, with +00:00.
  EXPECT_EQ(rows[0]["deleted_at"], "2025-06-01T08:00:00+00:00");
  EXPECT_EQ(rows[0]["payload"]["title"], "Beli susu");
  EXPECT_EQ(rows[0].size(), 7u) << "exactly the selected columns";
}

TEST_F(CloudDev, TheReadLeavesOutThePinWhichHasItsOwnRead) {
  const auto token = signUp(uniqueEmail())["access_token"].get<std::string>();
  push(token, randomUuid(), randomUuid(), 0);
  const json pin = pinRecord();
  // The PIN is stored through the same procedure, with kind app_pin.
  EXPECT_EQ(push(token, kPinId, randomUuid(), 0, pin, nullptr, "app_pin").status, 200);
  EXPECT_EQ(readAll(token).size(), 1u);
  const auto read = send("GET", std::string("/rest/v1/user_records?id=eq.") + kPinId + "&select=payload,revision&limit=1",
                         nullptr, {}, token);
  ASSERT_EQ(read.status, 200);
  EXPECT_EQ(bodyOf(read), json::array({{{"payload", pin}, {"revision", 1}}}));
  // The PIN already exists at revision 1, so another create expecting revision 0 conflicts.
  EXPECT_EQ(push(token, kPinId, randomUuid(), 0, pin, nullptr, "app_pin").status, 409)
      << "a second device's first PIN is refused";
}

TEST_F(CloudDev, AnotherUserSeesAndChangesNothingOfTheFirst) {
  const auto alice = signUp(uniqueEmail())["access_token"].get<std::string>();
  const auto bob = signUp(uniqueEmail())["access_token"].get<std::string>();
  const auto id = randomUuid();
  push(alice, id, randomUuid(), 0);
  ASSERT_EQ(push(alice, kPinId, randomUuid(), 0, pinRecord(), nullptr, "app_pin").status, 200);

  // One user's rows are invisible to another, both in the full read and by id.
  EXPECT_EQ(readAll(bob), json::array());
  EXPECT_EQ(bodyOf(send("GET", std::string("/rest/v1/user_records?id=eq.") + kPinId + "&select=payload,revision&limit=1",
                        nullptr, {}, bob)),
            json::array());
  // Bob's change to Alice's id is answered as a conflict and writes nothing.
  EXPECT_EQ(push(bob, id, randomUuid(), 1, {{"title", "dibajak"}}).status, 409);
  // Direct writes to the table are refused; records change only through the procedures.
  EXPECT_EQ(send("PATCH", "/rest/v1/user_records?id=eq." + id, {{"revision", 99}}, {}, bob).status, 403);
  EXPECT_EQ(send("DELETE", "/rest/v1/user_records?id=eq." + id, nullptr, {}, bob).status, 403);
  EXPECT_EQ(send("POST", "/rest/v1/user_records",
                 {{"id", randomUuid()}, {"operation_id", randomUuid()}, {"kind", "todo"}, {"payload", json::object()},
                  {"revision", 5}},
                 {}, bob)
                .status,
            403);
  const auto rows = readAll(alice);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["payload"]["title"], "Beli susu");
  EXPECT_EQ(rows[0]["revision"], 1);
}

TEST_F(CloudDev, MalformedProcedureCallsAreRefusedWithTheRestShapes) {
  const auto token = signUp(uniqueEmail())["access_token"].get<std::string>();
  struct Case {
    const char* name;
    json body;
    int status;
    const char* code;
  };
  // Without p_expected_revision no procedure matches the arguments (PGRST202, 404). A non-UUID id
  // and a fractional revision fail conversion with 22P02, and an array payload fails a check
  // constraint with 23514.
  const std::vector<Case> cases{
      {"missing expected revision", {{"p_id", randomUuid()}, {"p_operation_id", randomUuid()}, {"p_kind", "todo"}, {"p_payload", json::object()}}, 404, "PGRST202"},
      {"id that is no UUID", {{"p_id", "pilvo-shopping-plan"}, {"p_operation_id", randomUuid()}, {"p_kind", "todo"}, {"p_payload", json::object()}, {"p_expected_revision", 0}}, 400, "22P02"},
      {"fractional revision", {{"p_id", randomUuid()}, {"p_operation_id", randomUuid()}, {"p_kind", "todo"}, {"p_payload", json::object()}, {"p_expected_revision", 1.5}}, 400, "22P02"},
      {"payload that is a list", {{"p_id", randomUuid()}, {"p_operation_id", randomUuid()}, {"p_kind", "todo"}, {"p_payload", json::array()}, {"p_expected_revision", 0}}, 400, "23514"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = send("POST", "/rest/v1/rpc/apply_record_change", c.body, {}, token);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_EQ(bodyOf(answer)["code"], c.code);
  }
}

TEST_F(CloudDev, ABatchAppliesEachChangeOnItsOwnAndAnswersInOrder) {
  const auto token = signUp(uniqueEmail())["access_token"].get<std::string>();
  const auto edited = randomUuid();
  const auto replayed = randomUuid();
  const auto replayedOperation = randomUuid();
  ASSERT_EQ(push(token, edited, randomUuid(), 0).status, 200);
  ASSERT_EQ(push(token, replayed, replayedOperation, 0).status, 200);
  // One batch entry: the single-change arguments without their p_ prefix.
  const auto change = [](const std::string& id, const std::string& operation, long expected, const json& title) {
    return json{{"id", id}, {"operation_id", operation}, {"kind", "todo"}, {"payload", {{"title", title}}},
                {"expected_revision", expected}, {"deleted_at", nullptr}};
  };
  const auto created = randomUuid();
  const auto createdOperation = randomUuid();
  // Each entry is applied on its own. The stale edit and the non-UUID id fail without undoing the
  // new record, and results come back in input order, each holding a row or an error.
  const json changes = json::array({
      change(created, createdOperation, 0, "baru"),
      change(edited, randomUuid(), 0, "basi"),  // the row is at revision 1
      change("bukan-uuid", randomUuid(), 0, "rusak"),
      change(replayed, replayedOperation, 0, "dikirim ulang"),  // its answer was lost earlier
  });
  const auto answer = send("POST", "/rest/v1/rpc/apply_record_changes", {{"p_changes", changes}}, {}, token);
  ASSERT_EQ(answer.status, 200) << answer.body;
  const auto results = bodyOf(answer);
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0]["row"]["id"], created);
  EXPECT_EQ(results[0]["row"]["revision"], 1);
  EXPECT_EQ(results[0]["row"]["operation_id"], createdOperation);
  EXPECT_EQ(results[1]["error"]["code"], "40001");
  EXPECT_NE(results[1]["error"]["message"].get<std::string>().find("revision_conflict"), std::string::npos);
  EXPECT_EQ(results[2]["error"]["code"], "22P02");
  // The replayed operation returns the row stored earlier, titled "Beli susu", not "dikirim
  // ulang".
  EXPECT_EQ(results[3]["row"]["revision"], 1);
  EXPECT_EQ(results[3]["row"]["payload"]["title"], "Beli susu") << "a repeat changes nothing";

  std::map<std::string, json> rows;
  for (const auto& row : readAll(token)) rows[row["id"]] = row;
  // Three rows: the new one and the two pushed before. The failed entries left nothing behind.
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[created]["payload"]["title"], "baru");
  EXPECT_EQ(rows[edited]["revision"], 1);
  EXPECT_EQ(rows[edited]["payload"]["title"], "Beli susu");
}

TEST_F(CloudDev, BatchesThatCannotBeAppliedAsAWholeAreRefused) {
  const auto token = signUp(uniqueEmail())["access_token"].get<std::string>();
  const auto change = [] {
    return json{{"id", randomUuid()}, {"operation_id", randomUuid()}, {"kind", "todo"},
                {"payload", json::object()}, {"expected_revision", 0}};
  };
  json tooMany = json::array();
  for (int i = 0; i < 65; ++i) tooMany.push_back(change());
  const auto once = change();
  struct Case {
    const char* name;
    json body;
    std::string token;
    int status;
    const char* code;
  };
  // Shape errors refuse the whole batch with 22023: an empty list, more than 64 entries, the same
  // record twice, a non-list, or an entry that isn't an object. A wrongly named argument matches
  // no procedure, and a call without a token gets 401 with 42501.
  const std::vector<Case> cases{
      {"an empty list", {{"p_changes", json::array()}}, token, 400, "22023"},
      {"more than 64 changes", {{"p_changes", tooMany}}, token, 400, "22023"},
      {"one record twice", {{"p_changes", {once, once}}}, token, 400, "22023"},
      {"not a list", {{"p_changes", change()}}, token, 400, "22023"},
      {"a change that is no object", {{"p_changes", {change(), 5}}}, token, 400, "22023"},
      {"no changes argument", {{"changes", {change()}}}, token, 404, "PGRST202"},
      {"no signed-in user", {{"p_changes", {change()}}}, "", 401, "42501"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = send("POST", "/rest/v1/rpc/apply_record_changes", c.body, {}, c.token);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_EQ(bodyOf(answer)["code"], c.code);
  }
  // None of these batches wrote anything.
  EXPECT_EQ(readAll(token), json::array());
}

TEST_F(CloudDev, TableReadsAnswerAtMostTheRowCap) {
  // The router is rebuilt with a row cap of 2.
  settings.maxRows = 2;
  router = std::make_unique<CloudRouter>(pool, settings, clock, *outbox, false);
  const auto token = signUp(uniqueEmail())["access_token"].get<std::string>();
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    ids.push_back(randomUuid());
    ASSERT_EQ(push(token, ids.back(), randomUuid(), 0).status, 200);
  }
  // Sorted to compare with the order=id.asc results.
  std::sort(ids.begin(), ids.end());
  const auto read = [&](const std::string& query) {
    const auto answer = send("GET", "/rest/v1/user_records?select=id&order=id.asc" + query, nullptr, {}, token);
    EXPECT_EQ(answer.status, 200) << answer.body;
    std::vector<std::string> got;
    for (const auto& row : bodyOf(answer)) got.push_back(row["id"]);
    return got;
  };
  // With no limit, or a limit above the cap, two rows come back. A smaller limit is kept, and a
  // filter past the second id leaves only the third.
  EXPECT_EQ(read(""), (std::vector<std::string>{ids[0], ids[1]}));
  EXPECT_EQ(read("&limit=1000"), (std::vector<std::string>{ids[0], ids[1]}));
  EXPECT_EQ(read("&limit=1"), (std::vector<std::string>{ids[0]}));
  EXPECT_EQ(read("&id=gt." + ids[1] + "&limit=2"), (std::vector<std::string>{ids[2]}));
}

TEST_F(CloudDev, AttachmentRowsAreUpsertedForTheCallersOwnRecords) {
  const auto session = signUp(uniqueEmail());
  const auto token = session["access_token"].get<std::string>();
  const auto user = session["user"]["id"].get<std::string>();
  const auto id = randomUuid();
  // An attachment row needs one of the caller's records with the same id, so that record is made
  // first.
  push(token, id, randomUuid(), 0, {{"name", "struk.jpg"}}, nullptr, "attachment");
  const json row{{"id", id}, {"record_id", id}, {"storage_path", user + "/" + id + "/struk.jpg"},
                 {"file_name", "struk.jpg"}, {"mime_type", "image/jpeg"}, {"size_bytes", 2048}};
  const std::map<std::string, std::string> prefer{{"prefer", "resolution=merge-duplicates,return=minimal"}};
  // Posting the same row twice with merge-duplicates updates it in place. return=minimal gives 201
  // with an empty body each time, and the list then shows one row.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto answer = send("POST", "/rest/v1/attachments?on_conflict=user_id,id", row, prefer, token);
    EXPECT_EQ(answer.status, 201) << answer.body;
    EXPECT_EQ(answer.body, "");
  }
  const auto listed = bodyOf(send("GET", "/rest/v1/attachments?select=id,storage_path,size_bytes", nullptr, {}, token));
  EXPECT_EQ(listed, json::array({{{"id", id}, {"storage_path", user + "/" + id + "/struk.jpg"}, {"size_bytes", 2048}}}));

  const auto bob = signUp(uniqueEmail());
  auto intruding = row;
  // Bob points the path at his own folder, but the row's id names a record he doesn't own, so it
  // is refused with 409.
  intruding["storage_path"] = bob["user"]["id"].get<std::string>() + "/" + id + "/struk.jpg";
  EXPECT_EQ(send("POST", "/rest/v1/attachments?on_conflict=user_id,id", intruding, prefer, bob["access_token"]).status,
            409)
      << "bob has no record with that id";
  EXPECT_EQ(bodyOf(send("GET", "/rest/v1/attachments?select=id", nullptr, {}, bob["access_token"])), json::array());
}

TEST_F(CloudDev, UploadsLandOnlyInTheCallersFolder) {
  const auto alice = signUp(uniqueEmail());
  const auto bob = signUp(uniqueEmail());
  const auto token = alice["access_token"].get<std::string>();
  const auto path = alice["user"]["id"].get<std::string>() + "/" + randomUuid() + "/struk 1.jpg";
  // Builds the request by hand because uploads send raw bytes with an image content type, not
  // JSON.
  auto upload = [&](const std::string& target, const std::string& bytes, const std::string& who, bool upsert) {
    Request request{"POST", target, {}, {{"apikey", kKey}, {"authorization", "Bearer " + who},
                                        {"content-type", "image/jpeg"}}, bytes};
    if (upsert) request.headers["x-upsert"] = "true";
    return router->handle(request);
  };
  // The stored key is the bucket followed by the path, with the space kept.
  const auto first = upload("/storage/v1/object/pilvo-private/" + path, "foto", token, true);
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(bodyOf(first)["Key"], "pilvo-private/" + path);
  // An existing object is replaced only with x-upsert; without it the upload gets 409.
  EXPECT_EQ(upload("/storage/v1/object/pilvo-private/" + path, "foto2", token, false).status, 409);
  EXPECT_EQ(upload("/storage/v1/object/pilvo-private/" + path, "foto3", token, true).status, 200);
  // The first path segment must be the caller's own user id, in either direction; otherwise the
  // upload gets 403.
  EXPECT_EQ(upload("/storage/v1/object/pilvo-private/" + path, "palsu", bob["access_token"], true).status, 403);
  const auto bobsFolder = bob["user"]["id"].get<std::string>() + "/x/y.jpg";
  EXPECT_EQ(upload("/storage/v1/object/pilvo-private/" + bobsFolder, "palsu", token, true).status, 403);
  // An unknown bucket gets 404, 65 bytes exceed the 64-byte limit set in the fixture and get 413,
  // and a ".." segment is refused with 400.
  EXPECT_EQ(upload("/storage/v1/object/tidak-ada/" + path, "foto", token, true).status, 404);
  EXPECT_EQ(upload("/storage/v1/object/pilvo-private/" + path, std::string(65, 'x'), token, true).status, 413);
  EXPECT_EQ(upload("/storage/v1/object/pilvo-private/" + alice["user"]["id"].get<std::string>() + "/../x", "f", token, true).status,
            400);

  // The download returns the last upload with the type it was sent with; another user gets 404.
  const auto mine = send("GET", "/storage/v1/object/authenticated/pilvo-private/" + path, nullptr, {}, token);
  EXPECT_EQ(mine.status, 200);
  EXPECT_EQ(mine.body, "foto3");
  EXPECT_EQ(mine.contentType, "image/jpeg");
  EXPECT_EQ(send("GET", "/storage/v1/object/authenticated/pilvo-private/" + path, nullptr, {}, bob["access_token"]).status,
            404);
}

TEST_F(CloudDev, AfterTheDatabaseDropsItsConnectionsRequestsRecover) {
  const auto token = signUp(uniqueEmail())["access_token"].get<std::string>();
  pg::Connection admin(testing::cloudConninfo());
  // Ends every client connection to this database that has no application name, except the admin
  // connection itself, so the pool's open connections are dropped.
  admin.query("select pg_terminate_backend(pid) from pg_stat_activity where pid <> pg_backend_pid() and datname = current_database() and backend_type = 'client backend' and application_name = ''");
  // Connections the database dropped fail once each, then are reopened;
  // nothing is lost, the client repeats the call.
  int failures = 0;
  // Repeats the read up to eight times. With four pooled connections each failing once, at most
  // four failures are expected before a reopened connection answers.
  for (int attempt = 0; attempt < 8 && readAllStatus(token) != 200; ++attempt) ++failures;
  EXPECT_GE(failures, 1) << "the pool held a connection the database dropped";
  EXPECT_LE(failures, 4);
  const auto id = randomUuid();
  EXPECT_EQ(push(token, id, randomUuid(), 0).status, 200);
  EXPECT_EQ(readAll(token).size(), 1u);
}

// Test hooks are on here; the fault and clock paths are called without an apikey.
class CloudDevHooks : public CloudDev {
 protected:
  CloudDevHooks() : CloudDev(true) {}
  // Arms one fault; the hook answers 201 when the fault is stored.
  void arm(const json& fault) { ASSERT_EQ(send("POST", "/__dev/faults", fault, {{"apikey", ""}}).status, 201); }
};

TEST_F(CloudDevHooks, FaultsHitTheNextMatchingRequestsOnly) {
  const auto token = signUp(uniqueEmail())["access_token"].get<std::string>();
  const auto id = randomUuid();
  const auto operation = randomUuid();

  // Fails the next two requests whose path starts with /rest/v1/rpc/. A read on another path
  // neither triggers it nor uses it up.
  arm({{"kind", "fail"}, {"count", 2}, {"path", "/rest/v1/rpc/"}});
  EXPECT_EQ(readAll(token), json::array()) << "other paths are untouched";
  EXPECT_EQ(push(token, id, operation, 0).status, 500);
  EXPECT_EQ(push(token, id, operation, 0).status, 500);
  EXPECT_EQ(readAll(token), json::array()) << "a failed request changes nothing";

  // drop-ack commits the change but answers 502, as if the reply were lost. Resending the same
  // operation then returns the stored row at revision 1.
  arm({{"kind", "drop-ack"}, {"path", "/rest/v1/rpc/apply_record_change"}});
  EXPECT_EQ(push(token, id, operation, 0).status, 502);
  EXPECT_EQ(readAll(token).size(), 1u) << "committed although the answer was lost";
  const auto resent = push(token, id, operation, 0);
  EXPECT_EQ(resent.status, 200);
  EXPECT_EQ(bodyOf(resent)["revision"], 1);

  // timeout waits 5 ms, then answers 504 for the next POST without applying it, so the revision
  // stays 1.
  arm({{"kind", "timeout"}, {"delayMs", 5}, {"method", "POST"}});
  EXPECT_EQ(push(token, id, randomUuid(), 1).status, 504);
  EXPECT_EQ(readAll(token)[0]["revision"], 1);

  // The fault is armed, listed and cleared, so the following push runs unaffected; an unknown kind
  // is refused with 400.
  arm({{"kind", "fail"}, {"count", 3}, {"status", 503}});
  EXPECT_EQ(bodyOf(send("GET", "/__dev/faults", nullptr, {{"apikey", ""}})).size(), 1u);
  EXPECT_EQ(send("DELETE", "/__dev/faults", nullptr, {{"apikey", ""}}).status, 204);
  EXPECT_EQ(push(token, id, randomUuid(), 1).status, 200);
  EXPECT_EQ(send("POST", "/__dev/faults", {{"kind", "explode"}}, {{"apikey", ""}}).status, 400);
}

TEST_F(CloudDevHooks, TheClockCanBeMovedForward) {
  const auto token = signUp(uniqueEmail())["access_token"].get<std::string>();
  // The hook adds its offset on top of the injected clock. The answer equals now + 3600 with now
  // read after the call, so now itself is unchanged, and the hour-old token is then expired.
  const auto moved = send("POST", "/__dev/clock", {{"advanceSeconds", 3600}}, {{"apikey", ""}});
  EXPECT_EQ(bodyOf(moved)["now"], now + 3600);
  EXPECT_EQ(send("GET", std::string("/rest/v1/user_records?") + kReadAll, nullptr, {}, token).status, 401);
}

}  // namespace
}  // namespace pilvo::cloud
