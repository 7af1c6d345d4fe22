// Access tokens, password hashes and the encodings under them.
#include "cloud_dev/jwt.hpp"
#include "cloud_dev/password.hpp"
#include "cloud_dev/secrets.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace pilvo {
namespace {

using nlohmann::json;

// Signing secret passed to both sign and verify wherever a test expects a token to be accepted.
constexpr const char* kSecret = "rahasia-penanda-token-yang-cukup-panjang-32";
// Fixed clock value given to verify, so expiry is judged against this number and never against the
// wall clock.
constexpr std::int64_t kNow = 1'750'000'000;

// Payload with a fixed subject and role; only the expiry varies, set relative to kNow by each
// test.
json claims(std::int64_t exp) { return {{"sub", "2f0c6c7e-4b5a-4c1e-9d55-0b3f4a8e9c10"}, {"role", "authenticated"}, {"exp", exp}}; }

// Returns the index-th dot-separated segment of a token, e.g. "h.p.s" with index 1 gives start 2
// and length 1, so "p"; for the last segment find returns npos and substr takes the rest.
std::string part(const std::string& token, int index) {
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) start = token.find('.', start) + 1;
  return token.substr(start, token.find('.', start) - start);
}

TEST(AccessToken, AValidTokenGivesBackItsClaims) {
  const auto token = jwt::sign(claims(kNow + 3600), kSecret);
  const auto verified = jwt::verify(token, kSecret, kNow);
  ASSERT_TRUE(std::holds_alternative<json>(verified));
  EXPECT_EQ(std::get<json>(verified)["sub"], "2f0c6c7e-4b5a-4c1e-9d55-0b3f4a8e9c10");
  // Segment 0 must decode from base64url to exactly this JSON header, which ties the encoding
  // helpers to what sign writes.
  EXPECT_EQ(json::parse(*secrets::base64UrlDecode(part(token, 0))), json({{"alg", "HS256"}, {"typ", "JWT"}}));
}

TEST(AccessToken, RefusesEveryTokenItDidNotSignOrThatHasRunOut) {
  const auto good = jwt::sign(claims(kNow + 3600), kSecret);
  // A hand-built header naming no algorithm; the case using it keeps good's payload and leaves the
  // signature segment empty.
  const auto unsignedHeader = secrets::base64UrlEncode(R"({"alg":"none","typ":"JWT"})");
  // A payload with a later expiry, spliced between good's header and good's signature so only the
  // signature can reveal the swap.
  const auto otherClaims = secrets::base64UrlEncode(claims(kNow + 99999).dump());
  struct Case {
    const char* name;
    std::string token;
    std::int64_t now;
    jwt::Problem problem;
  };
  // Expiry equal to now already counts as Expired, and so does a token with no exp at all; the
  // unsigned token must report Algorithm rather than Signature.
  const std::vector<Case> cases{
      {"signed with another secret", jwt::sign(claims(kNow + 3600), "rahasia-lain-yang-juga-cukup-panjang-0000"), kNow,
       jwt::Problem::Signature},
      {"claims swapped after signing", part(good, 0) + "." + otherClaims + "." + part(good, 2), kNow,
       jwt::Problem::Signature},
      {"algorithm none", unsignedHeader + "." + part(good, 1) + ".", kNow, jwt::Problem::Algorithm},
      {"expiry equal to now", jwt::sign(claims(kNow), kSecret), kNow, jwt::Problem::Expired},
      {"expired an hour ago", good, kNow + 7200, jwt::Problem::Expired},
      {"no expiry", jwt::sign({{"sub", "x"}, {"role", "authenticated"}}, kSecret), kNow, jwt::Problem::Expired},
      {"two parts", part(good, 0) + "." + part(good, 1), kNow, jwt::Problem::Malformed},
      {"four parts", good + ".x", kNow, jwt::Problem::Malformed},
      {"not base64url", "@@@." + part(good, 1) + "." + part(good, 2), kNow, jwt::Problem::Malformed},
      {"payload not JSON", part(good, 0) + "." + secrets::base64UrlEncode("nope") + "." + part(good, 2), kNow,
       jwt::Problem::Malformed},
      {"empty", "", kNow, jwt::Problem::Malformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto verified = jwt::verify(c.token, kSecret, c.now);
    // An ASSERT ends the whole test, so a token that wrongly verifies stops at the first such
    // case.
    ASSERT_TRUE(std::holds_alternative<jwt::Problem>(verified));
    EXPECT_EQ(std::get<jwt::Problem>(verified), c.problem);
  }
}

TEST(Base64Url, RoundTripsEveryLengthAndRefusesForeignText) {
  // Lengths 0 to 7 cover each remainder of length modulo 3, so each padding situation is encoded
  // and decoded. The explicit length 6 keeps the embedded NUL byte, and lengths past 6 are filled
  // with 0xfb bytes.
  for (std::size_t length = 0; length < 8; ++length) {
    const std::string bytes = std::string("\xff\x00\x7f?>~", 6).substr(0, std::min<std::size_t>(length, 6)) +
                              std::string(length > 6 ? length - 6 : 0, '\xfb');
    SCOPED_TRACE(length);
    const auto encoded = secrets::base64UrlEncode(bytes);
    // The output may hold no '+', '/' or '=', so it uses the URL alphabet and carries no padding.
    EXPECT_EQ(encoded.find_first_of("+/="), std::string::npos);
    EXPECT_EQ(secrets::base64UrlDecode(encoded), bytes);
  }
  // Each is refused: standard-alphabet characters, a padding sign, a single character that cannot
  // make a whole byte, and a space.
  for (const char* foreign : {"ab+c", "ab/c", "abc=", "a", "ab c"}) {
    SCOPED_TRACE(foreign);
    EXPECT_FALSE(secrets::base64UrlDecode(foreign));
  }
}

TEST(PasswordHash, OnlyTheSamePasswordMatches) {
  // The second argument ends up in the stored value as the field after the scheme name, as the
  // next test's splicing relies on.
  const auto stored = password::hash("kata sandi rahasia", 1000);
  EXPECT_TRUE(password::verify("kata sandi rahasia", stored));
  EXPECT_FALSE(password::verify("kata sandi rahasiA", stored));
  EXPECT_FALSE(password::verify("", stored));
  // Hashing the same password again must give a different stored value.
  EXPECT_NE(password::hash("kata sandi rahasia", 1000), stored) << "each hash has its own salt";
}

TEST(PasswordHash, StoredValuesOfAnotherFormNeverMatch) {
  const auto stored = password::hash("rahasia", 1000);
  const auto hashPart = stored.substr(stored.rfind('$') + 1);
  // "pbkdf2-sha256$" is 14 characters, so find('$', 15) skips the '$' after the scheme and finds
  // the one ending the iteration field; the splices then replace only that field and keep the
  // rest.
  const std::vector<std::pair<const char*, std::string>> cases{
      {"another scheme", "bcrypt" + stored.substr(stored.find('$'))},
      {"iterations not a number", "pbkdf2-sha256$abc$" + stored.substr(stored.find('$', 15) + 1)},
      {"zero iterations", "pbkdf2-sha256$0$" + stored.substr(stored.find('$', 15) + 1)},
      {"hash cut short", stored.substr(0, stored.size() - 8)},
      {"missing part", stored.substr(0, stored.rfind('$'))},
      {"empty", ""},
  };
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(password::verify("rahasia", value));
  }
}

TEST(Secrets, RandomValuesHaveTheirForm) {
  const auto id = secrets::randomUuid();
  // The 36 characters are the hyphenated UUID text; index 14 is the version digit and index 19 the
  // variant digit.
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
  EXPECT_NE(secrets::randomUuid(), id);
  const auto key = secrets::randomKeyText(31);
  EXPECT_EQ(key.size(), 31u);
  // The key must use only letters, digits and underscore, and must have exactly the length asked
  // for.
  EXPECT_EQ(key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_"), std::string::npos);
}

}  // namespace
}  // namespace pilvo
