/*
 * Tests decodeStrictBase64, which accepts only the canonical padded form in the standard alphabet.
 * Each table entry maps a text to its decoded bytes or to nullopt, and a second test feeds encoder
 * output back through the decoder.
 */
#include "core/strict_base64.hpp"

#include "core/digest.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pilvo {
namespace {

TEST(StrictBase64, DecodesTheCanonicalFormOnly) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"", std::string()},
      {"QQ==", std::string("A")},
      {"QUI=", std::string("AB")},
      {"QUJD", std::string("ABC")},
      {"+/+/", std::string("\xfb\xff\xbf", 3)},
      {"AAAA", std::string(3, '\0')},
      {"QQ", std::nullopt},         // padding left out
      {"QUI", std::nullopt},
      {"QQ=", std::nullopt},
      {"QQ===", std::nullopt},
      {"Q===", std::nullopt},       // three pad symbols
      {"QR==", std::nullopt},       // non-zero bits after the last byte
      {"QUJ=", std::nullopt},
      {"QQ==QQ==", std::nullopt},   // padding in the middle
      {"QUJD\n", std::nullopt},
      {" QUJD", std::nullopt},
      {"-_-_", std::nullopt},       // URL-safe alphabet
      {"QU.D", std::nullopt},
  };
  // Comparing optionals means a refusal only matches nullopt, and the empty text must decode to an
  // empty string rather than be refused.
  for (const auto& [text, expected] : cases) EXPECT_EQ(decodeStrictBase64(text), expected) << '"' << text << '"';
}

TEST(StrictBase64, EveryByteStringRoundTripsThroughTheEncoder) {
  std::string bytes;
  for (int length = 0; length < 70; ++length) {
    const auto encoded = base64Encode(bytes);
    EXPECT_EQ(decodeStrictBase64(encoded), bytes) << encoded;
    // length * 37 + 11 cast to char runs through varied byte values, including ones above 127.
    // Lengths 0 to 69 cover every remainder of length mod 3, so every padding case is exercised.
    bytes.push_back(static_cast<char>(length * 37 + 11));
  }
}

}  // namespace
}  // namespace pilvo
