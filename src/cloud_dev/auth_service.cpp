/*
 * Serves the /auth/v1 routes: handle dispatches on path and method to sign-up, password and
 * refresh grants, recovery mail, link verification, logout and the user record. Each handler
 * leases a pooled connection and wraps its writes in a pg::Transaction that it commits itself.
 * Sessions issues sessions and rotating refresh tokens. Only SHA-256 hashes of refresh and
 * one-time tokens reach the database. Each rotated token is an HMAC of its parent and a stored
 * nonce, so a reused parent can be followed to its live descendant. bearerUser checks the access
 * token and that its session row still exists.
 */
#include "cloud_dev/auth_service.hpp"

#include "cloud_dev/jwt.hpp"
#include "cloud_dev/password.hpp"
#include "cloud_dev/secrets.hpp"
#include "cloud_dev/url_encoding.hpp"
#include "core/ascii.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <variant>

namespace pilvo::cloud {

using nlohmann::json;

namespace {

// Used by both sign-up and password change, and matches the length in their error messages.
constexpr std::size_t kMinimumPassword = 6;
// How far a reused refresh token is followed down its rotations.
constexpr int kMaxRotationWalk = 32;

// Builds the hosted service's error body, repeating the HTTP status inside it as "code".
Answer authError(int status, const std::string& code, const std::string& message) {
  return jsonAnswer(status, {{"code", status}, {"error_code", code}, {"msg", message}});
}

// An empty body counts as {}. Parsing with exceptions off turns bad JSON into a discarded value,
// and that value, like arrays or scalars, fails the object check.
std::optional<json> bodyObject(const Request& request) {
  auto body = json::parse(request.body.empty() ? "{}" : request.body, nullptr, false);
  if (!body.is_object()) return std::nullopt;
  return body;
}

Answer badJson() { return authError(400, "bad_json", "Could not parse request body as JSON"); }

// A missing key or a non-string value both give an empty string, so callers only need to check for
// empty.
std::string text(const json& body, const char* key) {
  const auto found = body.find(key);
  return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Trims space, tab, CR and LF at both ends, then lowercases ASCII. This lets lookups by email
// match however the address was typed. An all-whitespace input becomes empty.
std::string normalizeEmail(std::string email) {
  const auto first = email.find_first_not_of(" \t\r\n");
  const auto last = email.find_last_not_of(" \t\r\n");
  email = first == std::string::npos ? "" : email.substr(first, last - first + 1);
  return lowerAscii(email);
}

// Needs exactly one '@', not at the start, at most 320 characters and no whitespace or control
// characters.
bool plausibleEmail(const std::string& email) {
  const auto at = email.find('@');
  if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos || email.size() > 320) {
    return false;
  }
  const auto dot = email.find('.', at + 2);
  if (dot == std::string::npos || dot + 1 >= email.size()) return false;
  return std::none_of(email.begin(), email.end(), [](unsigned char c) { return std::isspace(c) || std::iscntrl(c); });
}

// Keeps scheme and authority up to the first '/', '?' or '#' after "://", or the whole string when
// none follows. Text without "://" gives an empty origin.
std::string originOf(const std::string& url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return {};
  const auto end = url.find_first_of("/?#", scheme + 3);
  return url.substr(0, end);
}

// Derives a rotated refresh token from its parent, so the plain token is
// never stored yet can be recomputed by whoever holds the parent.
std::string childToken(const std::string& parent, const std::string& nonce) {
  return secrets::base64UrlEncode(secrets::hmacSha256(parent, nonce));
}

// The user object is assembled in SQL with fixed values for aud, role, phone, identities and
// is_anonymous. An unknown id gives a null json, which user() turns into a 404.
json userJson(pg::Connection& db, const std::string& id) {
  const auto row = db.query(
      "select json_build_object('id', id, 'aud', 'authenticated', 'role', 'authenticated', 'email', email,"
      " 'email_confirmed_at', email_confirmed_at, 'confirmed_at', email_confirmed_at, 'phone', '',"
      " 'last_sign_in_at', last_sign_in_at, 'app_metadata', raw_app_meta_data,"
      " 'user_metadata', raw_user_meta_data, 'identities', '[]'::json, 'created_at', created_at,"
      " 'updated_at', updated_at, 'is_anonymous', false) from auth.users where id = $1",
      {id});
  return row.rows() ? json::parse(row.text(0, 0)) : json();
}

// Bound to one connection and one clock reading. Every token row and claim it writes in a call
// shares that same "now", and the caller owns the surrounding transaction and commits it.
class Sessions {
 public:
  Sessions(pg::Connection& db, const CloudSettings& settings, std::int64_t now)
      : db_(db), settings_(settings), now_(now) {}

  // A new sign-in for the user: a session with its first refresh token.
  json start(const std::string& userId, const std::string& method) {
    const auto sessionId = secrets::randomUuid();
    db_.query("insert into auth.sessions (id, user_id, created_at) values ($1, $2, $3)",
              {sessionId, userId, std::to_string(now_)});
    db_.query("update auth.users set last_sign_in_at = now() where id = $1", {userId});
    // The first token of a session has no parent, so it is plain random bytes. Its nonce is still
    // random so that the nonce column is filled for every row.
    const auto token = secrets::base64UrlEncode(secrets::randomBytes(32));
    store(token, sessionId, userId, std::nullopt, secrets::base64UrlEncode(secrets::randomBytes(16)));
    return answer(userId, sessionId, token, method);
  }

  // The next refresh token after parent, which becomes revoked.
  json rotate(const std::string& parent, const std::string& sessionId, const std::string& userId) {
    // Revokes the parent before storing the child. A later reuse of the parent then sees revoked =
    // true and its revoked_at time.
    db_.query("update auth.refresh_tokens set revoked = true, revoked_at = $2 where token_hash = $1",
              {secrets::sha256Hex(parent), std::to_string(now_)});
    const auto nonce = secrets::base64UrlEncode(secrets::randomBytes(16));
    const auto token = childToken(parent, nonce);
    store(token, sessionId, userId, secrets::sha256Hex(parent), nonce);
    return answer(userId, sessionId, token, "token_refresh");
  }

  // The still-active descendant of a token that was rotated, if any.
  std::optional<std::string> activeDescendant(std::string token) {
    // Each step finds the row whose parent_hash is the current token's hash, rebuilds that child
    // token from the current token and the child's nonce, and moves down one level. The walk stops
    // after kMaxRotationWalk levels.
    for (int step = 0; step < kMaxRotationWalk; ++step) {
      const auto child = db_.query(
          "select token_hash, nonce, revoked from auth.refresh_tokens where parent_hash = $1",
          {secrets::sha256Hex(token)});
      if (!child.rows()) return std::nullopt;
      token = childToken(token, child.text(0, 1));
      // A rebuilt token whose hash differs from the stored token_hash is abandoned rather than
      // handed out.
      if (secrets::sha256Hex(token) != child.text(0, 0)) return std::nullopt;
      // PostgreSQL returns booleans as text "t"/"f", so "f" marks the first unrevoked token in the
      // chain.
      if (child.text(0, 2) == "f") return token;
    }
    return std::nullopt;
  }

  // Signs an access token for the user and wraps it with the refresh token in the session body.
  // Email and metadata in the claims come from the current user row.
  json answer(const std::string& userId, const std::string& sessionId, const std::string& refreshToken,
              const std::string& method) {
    auto user = userJson(db_, userId);
    // With now_ = 1000 and accessTokenSeconds = 3600, exp and expires_at are 4600 and expires_in
    // is 3600.
    const auto expiresAt = now_ + settings_.accessTokenSeconds;
    const json claims{{"iss", settings_.publicUrl + "/auth/v1"},
                      {"sub", userId},
                      {"aud", "authenticated"},
                      {"exp", expiresAt},
                      {"iat", now_},
                      {"email", user["email"]},
                      {"phone", ""},
                      {"app_metadata", user["app_metadata"]},
                      {"user_metadata", user["user_metadata"]},
                      {"role", "authenticated"},
                      {"aal", "aal1"},
                      {"amr", json::array({{{"method", method}, {"timestamp", now_}}})},
                      {"session_id", sessionId},
                      {"is_anonymous", false}};
    return {{"access_token", jwt::sign(claims, settings_.jwtSecret)},
            {"token_type", "bearer"},
            {"expires_in", settings_.accessTokenSeconds},
            {"expires_at", expiresAt},
            {"refresh_token", refreshToken},
            {"user", std::move(user)}};
  }

 private:
  // Stores the token's SHA-256 and a parent_hash that is SQL NULL for a session's first token. It
  // also stores the nonce needed to rebuild this token from its parent.
  void store(const std::string& token, const std::string& sessionId, const std::string& userId,
             const std::optional<std::string>& parentHash, const std::string& nonce) {
    db_.query(
        "insert into auth.refresh_tokens (token_hash, session_id, user_id, parent_hash, nonce, issued_at)"
        " values ($1, $2, $3, $4, $5, $6)",
        {secrets::sha256Hex(token), sessionId, userId, parentHash ? pg::Param(*parentHash) : pg::Param(), nonce,
         std::to_string(now_)});
  }

  pg::Connection& db_;
  const CloudSettings& settings_;
  std::int64_t now_;
};

std::string fragmentValue(const std::string& value) { return percentEncode(value); }

}  // namespace

// Routes are matched after the /auth/v1 prefix is cut off. The token route is further split by the
// grant_type parameter, and anything unmatched is a 404 in the service's error shape.
Answer AuthService::handle(const Request& request) {
  const std::string route = request.path.substr(std::string("/auth/v1").size());
  if (route == "/signup" && request.method == "POST") return signUp(request);
  if (route == "/token" && request.method == "POST") {
    const auto grant = request.param("grant_type");
    if (grant == "password") return passwordGrant(request);
    if (grant == "refresh_token") return refreshGrant(request);
    return authError(400, "validation_failed", "unsupported_grant_type");
  }
  if (route == "/recover" && request.method == "POST") return recover(request);
  if (route == "/verify" && request.method == "GET") return verify(request);
  if (route == "/logout" && request.method == "POST") return logout(request);
  if (route == "/user" && (request.method == "GET" || request.method == "PUT")) return user(request);
  return authError(404, "not_found", "Not Found");
}

// Checks the email before the password, hashes the password, and inserts the user. It then either
// mails a confirmation link and answers the bare user, or starts a session at once.
Answer AuthService::signUp(const Request& request) {
  const auto body = bodyObject(request);
  if (!body) return badJson();
  const auto email = normalizeEmail(text(*body, "email"));
  const auto secret = text(*body, "password");
  if (!plausibleEmail(email)) return authError(400, "validation_failed", "Unable to validate email address: invalid format");
  if (secret.size() < kMinimumPassword) {
    // The generic error body is replaced so that it also carries weak_password.reasons, while
    // status and headers from authError are kept.
    auto answer = authError(422, "weak_password", "Password should be at least 6 characters.");
    answer.body = json{{"code", 422},
                       {"error_code", "weak_password"},
                       {"msg", "Password should be at least 6 characters."},
                       {"weak_password", {{"reasons", json::array({"length"})}}}}
                      .dump();
    return answer;
  }
  const auto hashed = password::hash(secret, settings_.passwordIterations);
  const auto id = secrets::randomUuid();
  // Client "data" seeds the metadata, but email, email_verified, phone_verified and sub are
  // written after it, so the client cannot set them.
  json metadata = body->contains("data") && (*body)["data"].is_object() ? (*body)["data"] : json::object();
  metadata["email"] = email;
  metadata["email_verified"] = !settings_.confirmEmail;
  metadata["phone_verified"] = false;
  metadata["sub"] = id;

  auto db = pool_.lease();
  pg::Transaction transaction(*db);
  try {
    // email_confirmed_at is set only when confirmation is off. "true"/"false" reach $5 as text and
    // the case expression leaves it NULL otherwise.
    db->query(
        "insert into auth.users (id, email, encrypted_password, raw_user_meta_data, email_confirmed_at)"
        " values ($1, $2, $3, $4::jsonb, case when $5 then now() end)",
        {id, email, hashed, metadata.dump(), settings_.confirmEmail ? "false" : "true"});
  } catch (const pg::Error& error) {
    // A failure with SQLSTATE 23505 is answered as an already-registered address, returning
    // without commit. Any other database error is rethrown.
    if (error.sqlstate() == "23505") return authError(422, "user_already_exists", "User already registered");
    throw;
  }
  // Only the token's hash is stored. The plain token exists only in the mailed link, built after
  // commit so the link never names a row that could still be rolled back.
  if (settings_.confirmEmail) {
    const auto token = secrets::base64UrlEncode(secrets::randomBytes(32));
    db->query("insert into auth.one_time_tokens (token_hash, user_id, purpose, created_at) values ($1, $2, 'confirmation', $3)",
              {secrets::sha256Hex(token), id, std::to_string(clock_.now())});
    auto user = userJson(*db, id);
    transaction.commit();
    const auto redirect = request.param("redirect_to");
    outbox_.send({email, "signup",
                  settings_.publicUrl + "/auth/v1/verify?token=" + token + "&type=signup" +
                      (redirect.empty() ? "" : "&redirect_to=" + percentEncode(redirect))});
    return jsonAnswer(200, user);
  }
  auto session = Sessions(*db, settings_, clock_.now()).start(id, "password");
  transaction.commit();
  return jsonAnswer(200, session);
}

// Looks up the normalized email, checks the password, and refuses unconfirmed addresses. Only then
// does it open a transaction and start a session with method "password".
Answer AuthService::passwordGrant(const Request& request) {
  const auto body = bodyObject(request);
  if (!body) return badJson();
  const auto email = normalizeEmail(text(*body, "email"));
  const auto secret = text(*body, "password");
  auto db = pool_.lease();
  const auto account = db->query(
      "select id, encrypted_password, email_confirmed_at is not null from auth.users where email = $1", {email});
  // An unknown address costs the same hashing as a wrong password, so the
  // answer time does not tell which addresses have accounts.
  const auto decoy = "pbkdf2-sha256$" + std::to_string(settings_.passwordIterations) + "$" +
                     secrets::base64Encode(std::string(16, '\0')) + "$" + secrets::base64Encode(std::string(32, '\0'));
  const bool known = account.rows() == 1;
  // verify runs before known is tested, so the hash is computed on both paths. The decoy uses the
  // configured iteration count.
  const bool matches = password::verify(secret, known ? account.text(0, 1) : decoy) && known;
  if (!matches) return authError(400, "invalid_credentials", "Invalid login credentials");
  // Reached only for a known account whose password matched, so row 0 exists here.
  if (account.text(0, 2) != "t") return authError(400, "email_not_confirmed", "Email not confirmed");
  pg::Transaction transaction(*db);
  auto session = Sessions(*db, settings_, clock_.now()).start(account.text(0, 0), "password");
  transaction.commit();
  return jsonAnswer(200, session);
}

// Handles three cases under a row lock: a live token is rotated; a revoked token reused within
// refreshReuseSeconds gets its live descendant back; any other reuse deletes the session.
Answer AuthService::refreshGrant(const Request& request) {
  const auto body = bodyObject(request);
  if (!body) return badJson();
  const auto token = text(*body, "refresh_token");
  const auto now = clock_.now();
  auto db = pool_.lease();
  pg::Transaction transaction(*db);
  // Locked, so two refreshes with one token are decided one after the other.
  const auto row = db->query(
      "select session_id, user_id, revoked, coalesce(revoked_at, 0) from auth.refresh_tokens"
      " where token_hash = $1 for update",
      {secrets::sha256Hex(token)});
  // An empty refresh_token is refused here even though its hash was already looked up.
  if (token.empty() || !row.rows()) {
    return authError(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
  }
  const auto sessionId = row.text(0, 0);
  const auto userId = row.text(0, 1);
  Sessions sessions(*db, settings_, now);
  // Live token: it is revoked and a child is issued in the same transaction as the lock.
  if (row.text(0, 2) == "f") {
    auto session = sessions.rotate(token, sessionId, userId);
    transaction.commit();
    return jsonAnswer(200, session);
  }
  // revoked_at is coalesced to 0. For example, with a 10-second window, a token rotated at 100 and
  // reused at 105 reaches the descendant walk, while a reuse at 200 falls through to the session
  // delete.
  if (now - std::stoll(row.text(0, 3)) <= settings_.refreshReuseSeconds) {
    // Both racing callers end up holding the same live descendant. No new token is issued, and the
    // access token is signed afresh.
    if (const auto active = sessions.activeDescendant(token)) {
      auto session = sessions.answer(userId, sessionId, *active, "token_refresh");
      transaction.commit();
      return jsonAnswer(200, session);
    }
  }
  // A token used again long after its rotation may have been stolen: the
  // whole session ends.
  db->query("delete from auth.sessions where id = $1", {sessionId});
  transaction.commit();
  return authError(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
}

Answer AuthService::recover(const Request& request) {
  const auto body = bodyObject(request);
  if (!body) return badJson();
  const auto email = normalizeEmail(text(*body, "email"));
  if (!plausibleEmail(email)) return authError(400, "validation_failed", "Unable to validate email address: invalid format");
  auto db = pool_.lease();
  const auto account = db->query("select id from auth.users where email = $1", {email});
  // The same answer whether or not the address has an account.
  if (!account.rows()) return jsonAnswer(200, json::object());
  const auto token = secrets::base64UrlEncode(secrets::randomBytes(32));
  db->query("insert into auth.one_time_tokens (token_hash, user_id, purpose, created_at) values ($1, $2, 'recovery', $3)",
            {secrets::sha256Hex(token), account.text(0, 0), std::to_string(clock_.now())});
  const auto redirect = request.param("redirect_to");
  outbox_.send({email, "recovery",
                settings_.publicUrl + "/auth/v1/verify?token=" + token + "&type=recovery" +
                    (redirect.empty() ? "" : "&redirect_to=" + percentEncode(redirect))});
  return jsonAnswer(200, json::object());
}

// Consumes a mailed signup or recovery token and confirms the email. It then redirects with a new
// session in the URL fragment, or with an otp_expired error fragment on any failure.
Answer AuthService::verify(const Request& request) {
  const auto type = request.param("type");
  auto target = request.param("redirect_to");
  // redirect_to is honoured only when its origin equals the site URL's origin or one of the
  // configured redirect origins. Otherwise the site URL is used.
  bool allowed = !target.empty() && originOf(target) == originOf(settings_.siteUrl);
  for (const auto& origin : settings_.redirectOrigins) allowed = allowed || (!target.empty() && originOf(target) == origin);
  if (!allowed) target = settings_.siteUrl;
  // Any existing fragment is dropped, because the session or error is appended after a new '#'.
  target = target.substr(0, target.find('#'));
  auto redirect = [&](const std::string& fragment) {
    Answer answer = emptyAnswer(303);
    answer.headers.emplace_back("Location", target + "#" + fragment);
    return answer;
  };
  // Built up front so that every failure path returns the same 303 redirect.
  const auto failed = redirect("error=access_denied&error_code=otp_expired&error_description=" +
                               fragmentValue("Email link is invalid or has expired"));

  // A "signup" link looks up "confirmation" tokens, and any other type fails before the database
  // is touched.
  const std::string purpose = type == "recovery" ? "recovery" : type == "signup" ? "confirmation" : "";
  if (purpose.empty()) return failed;
  const auto now = clock_.now();
  auto db = pool_.lease();
  pg::Transaction transaction(*db);
  // Deleting with returning makes each link usable once. An expired token is still deleted,
  // because the failure path below commits.
  const auto row = db->query(
      "delete from auth.one_time_tokens where token_hash = $1 and purpose = $2 returning user_id, created_at",
      {secrets::sha256Hex(request.param("token")), purpose});
  if (!row.rows() || now - std::stoll(row.text(0, 1)) > settings_.linkSeconds) {
    transaction.commit();
    return failed;
  }
  const auto userId = row.text(0, 0);
  // coalesce keeps an earlier confirmation time, so recovery links do not overwrite it.
  db->query("update auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()) where id = $1", {userId});
  const auto session = Sessions(*db, settings_, now).start(userId, "otp");
  transaction.commit();
  // The fragment carries the new session's tokens and expiry, with the token values
  // percent-encoded, and echoes the request's type.
  return redirect("access_token=" + fragmentValue(session["access_token"]) +
                  "&expires_at=" + std::to_string(session["expires_at"].get<std::int64_t>()) +
                  "&expires_in=" + std::to_string(settings_.accessTokenSeconds) +
                  "&refresh_token=" + fragmentValue(session["refresh_token"]) + "&token_type=bearer&type=" + type);
}

namespace {

// The signed-in user behind an auth call, or the hosted service's refusal.
std::variant<Caller, Answer> bearerUser(const Request& request, const CloudSettings& settings, std::int64_t now,
                                        pg::Connection& db) {
  // A missing header gets 401. Every other refusal below is a 403.
  if (request.header("authorization").empty()) {
    return authError(401, "no_authorization", "This endpoint requires a valid Bearer token");
  }
  // Only an expired token gets its own message; every other jwt::Problem is reported as a bad
  // signature.
  auto identified = identify(request, settings, now);
  if (auto* problem = std::get_if<jwt::Problem>(&identified)) {
    return authError(403, "bad_jwt",
                     *problem == jwt::Problem::Expired
                         ? "invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired"
                         : "invalid JWT: unable to parse or verify signature, signature is invalid");
  }
  auto caller = std::get<Caller>(std::move(identified));
  if (!caller.authenticated()) return authError(403, "bad_jwt", "invalid claim: missing sub claim");
  // The session must still exist. Deleting a session at logout or on refresh-token reuse thus
  // rejects its unexpired access tokens here.
  const auto sessionId = caller.claims.value("session_id", "");
  if (sessionId.empty() || !db.query("select 1 from auth.sessions where id = $1::uuid", {sessionId}).rows()) {
    return authError(403, "session_not_found", "Session from session_id claim in JWT does not exist");
  }
  return caller;
}

}  // namespace

// Deletes sessions by scope and answers 204. Their refresh tokens and access tokens stop working
// once bearerUser no longer finds the session.
Answer AuthService::logout(const Request& request) {
  auto db = pool_.lease();
  auto who = bearerUser(request, settings_, clock_.now(), *db);
  if (auto* refusal = std::get_if<Answer>(&who)) return *refusal;
  const auto& caller = std::get<Caller>(who);
  const auto scope = request.param("scope");
  const auto sessionId = caller.claims.value("session_id", "");
  // "global" ends all of the user's sessions, "others" keeps the current one, and any other or
  // missing scope ends only the current one.
  if (scope == "global") {
    db->query("delete from auth.sessions where user_id = $1", {caller.userId()});
  } else if (scope == "others") {
    db->query("delete from auth.sessions where user_id = $1 and id <> $2", {caller.userId(), sessionId});
  } else {
    db->query("delete from auth.sessions where id = $1", {sessionId});
  }
  return emptyAnswer(204);
}

// GET returns the user. PUT may first change the password and merge metadata, then returns the
// updated user.
Answer AuthService::user(const Request& request) {
  auto db = pool_.lease();
  auto who = bearerUser(request, settings_, clock_.now(), *db);
  if (auto* refusal = std::get_if<Answer>(&who)) return *refusal;
  const auto userId = std::get<Caller>(who).userId();
  if (request.method == "PUT") {
    const auto body = bodyObject(request);
    if (!body) return badJson();
    // An empty or non-string password reads as "" and fails the length check.
    if (body->contains("password")) {
      const auto secret = text(*body, "password");
      if (secret.size() < kMinimumPassword) return authError(422, "weak_password", "Password should be at least 6 characters.");
      const auto stored = db->query("select encrypted_password from auth.users where id = $1", {userId});
      // Verifying the new password against the stored hash catches reuse of the current password.
      if (stored.rows() && password::verify(secret, stored.text(0, 0))) {
        return authError(422, "same_password", "New password should be different from the old password.");
      }
      db->query("update auth.users set encrypted_password = $2, updated_at = now() where id = $1",
                {userId, password::hash(secret, settings_.passwordIterations)});
    }
    // jsonb || merges top-level keys, so keys in "data" overwrite existing ones and unnamed keys
    // remain.
    if (body->contains("data") && (*body)["data"].is_object()) {
      db->query("update auth.users set raw_user_meta_data = raw_user_meta_data || $2::jsonb, updated_at = now() where id = $1",
                {userId, (*body)["data"].dump()});
    }
  }
  auto user = userJson(*db, userId);
  if (user.is_null()) return authError(404, "user_not_found", "User not found");
  return jsonAnswer(200, user);
}

}  // namespace pilvo::cloud
