/*
 * Checks verifyPin against a table of PIN records, comparing each result with the expected
 * PinCheck by name so that a failure prints readable values. The rows fall into three groups: the
 * right PIN and hash at iteration counts inside the accepted range, well-formed records that must
 * not match, and records whose PIN, iteration count, salt or hash breaks a format rule. The last
 * group must give InvalidData rather than Mismatch, so a malformed record is never reported as a
 * wrong PIN.
 */
#include "desktop/pin_verifier.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pilvo {
namespace {

// Reference records computed independently (Python's hashlib.pbkdf2_hmac)
// for the PIN "246810" and the salt bytes 00..0f.
const std::string kSalt = "AAECAwQFBgcICQoLDA0ODw==";
// Each hash belongs to one iteration count; pairing it with another count gives Mismatch, not
// InvalidData.
const std::string kHash100k = "tIFsGwiFLIYn0OKhUxTzYov4DnH6Yj8p5AMr6pTT0xw=";
const std::string kHash1M = "TDntsaL+vyXQWPcAw4F/ENAi1kV5mymveETW8im31xc=";
const std::string kHash250k = "NChbau/gF2+YqrNR6ChzCaSIeoqAYHtmaIhmB2c3vAo=";

// Names a result for EXPECT_STREQ; "?" covers a value outside the three enumerators.
const char* nameOf(PinCheck check) {
  switch (check) {
    case PinCheck::Match: return "Match";
    case PinCheck::Mismatch: return "Mismatch";
    case PinCheck::InvalidData: return "InvalidData";
  }
  return "?";
}

struct Case {
  const char* what;
  PinRecord record;
  PinCheck expected;
};

TEST(PinVerifier, AnswersEveryRecordAsTheRulesSay) {
  // Together the rows fix the rules: exactly six ASCII digits counted in bytes, iterations from
  // 100000 to 1000000 inclusive, and a salt of 16 bytes and a hash of 32 bytes, both padded
  // standard base64 with no white space.
  const Case cases[] = {
      {"right PIN, lowest iterations", {"246810", kSalt, kHash100k, 100000}, PinCheck::Match},
      {"right PIN, highest iterations", {"246810", kSalt, kHash1M, 1000000}, PinCheck::Match},
      {"right PIN, iterations between", {"246810", kSalt, kHash250k, 250000}, PinCheck::Match},
      {"one digit changed", {"246811", kSalt, kHash100k, 100000}, PinCheck::Mismatch},
      {"iterations differ from the record's", {"246810", kSalt, kHash100k, 100001}, PinCheck::Mismatch},
      {"another hash of the right length", {"246810", kSalt, kHash250k, 100000}, PinCheck::Mismatch},

      {"five digits", {"24681", kSalt, kHash100k, 100000}, PinCheck::InvalidData},
      {"seven digits", {"2468100", kSalt, kHash100k, 100000}, PinCheck::InvalidData},
      {"a letter", {"24681a", kSalt, kHash100k, 100000}, PinCheck::InvalidData},
      {"a full-width digit (three bytes)", {"24681\xEF\xBC\x90", kSalt, kHash100k, 100000}, PinCheck::InvalidData},
      {"a full-width digit within six bytes", {"246\xEF\xBC\x90", kSalt, kHash100k, 100000}, PinCheck::InvalidData},
      {"a space", {"24681 ", kSalt, kHash100k, 100000}, PinCheck::InvalidData},
      {"empty PIN", {"", kSalt, kHash100k, 100000}, PinCheck::InvalidData},
      {"99999 iterations", {"246810", kSalt, kHash100k, 99999}, PinCheck::InvalidData},
      {"1000001 iterations", {"246810", kSalt, kHash1M, 1000001}, PinCheck::InvalidData},
      {"no iterations", {"246810", kSalt, kHash100k, 0}, PinCheck::InvalidData},

      {"15-byte salt", {"246810", "AAECAwQFBgcICQoLDA0O", kHash100k, 100000}, PinCheck::InvalidData},
      {"17-byte salt", {"246810", "AAECAwQFBgcICQoLDA0ODxA=", kHash100k, 100000}, PinCheck::InvalidData},
      {"31-byte hash", {"246810", kSalt, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==", 100000}, PinCheck::InvalidData},
      {"33-byte hash", {"246810", kSalt, kHash100k.substr(0, 43) + "AAAA", 100000}, PinCheck::InvalidData},
      {"unpadded salt", {"246810", "AAECAwQFBgcICQoLDA0ODw", kHash100k, 100000}, PinCheck::InvalidData},
      {"unpadded hash", {"246810", kSalt, kHash100k.substr(0, 43), 100000}, PinCheck::InvalidData},
      {"URL-safe alphabet", {"246810", kSalt, "tIFsGwiFLIYn0OKhUxTzYov4DnH6Yj8p5AMr6pTT0xw-", 100000}, PinCheck::InvalidData},
      {"white space in the salt", {"246810", "AAECAwQFBgcI CQoLDA0ODw==", kHash100k, 100000}, PinCheck::InvalidData},
      {"empty salt", {"246810", "", kHash100k, 100000}, PinCheck::InvalidData},
  };
  // Every row runs even after a failure, and `what` names the row that failed.
  for (const auto& test : cases) {
    EXPECT_STREQ(nameOf(verifyPin(test.record)), nameOf(test.expected)) << test.what;
  }
}

}  // namespace
}  // namespace pilvo
