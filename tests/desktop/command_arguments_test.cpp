/*
 * Checks how CommandArguments reads a command's JSON arguments. Optional readers accept a missing
 * key or null and throw ArgumentError on a wrong type, required ones treat null as missing, and
 * unsigned32 accepts whole numbers from 0 to 4294967295.
 */
#include "desktop/command_arguments.hpp"

#include <gtest/gtest.h>

namespace pilvo {
namespace {

using nlohmann::json;

TEST(CommandArguments, OptionalArgumentsMayBeAbsentOrNullButNotMistyped) {
  const json arguments = {{"message", nullptr}, {"chat", true}, {"note", "halo"}, {"count", 3}};
  const CommandArguments read("native_companion_action", arguments);
  EXPECT_EQ(read.optionalText("message"), std::nullopt);
  EXPECT_EQ(read.optionalText("missing"), std::nullopt);
  EXPECT_EQ(read.optionalText("note"), "halo");
  EXPECT_EQ(read.optionalBoolean("chat"), true);
  EXPECT_THROW(read.optionalText("count"), ArgumentError);
  EXPECT_THROW(read.optionalBoolean("note"), ArgumentError);
  EXPECT_THROW(read.text("message"), ArgumentError);  // null counts as missing for a required one
}

// 4294967295 is the largest uint32 and 4294967296 one past it. 100000.0 passes because only
// wholeness counts, while -1, 0.5, true and "7" are refused.
TEST(CommandArguments, UnsignedThirtyTwoBitIntegersKeepTheirWholeRange) {
  const std::pair<json, std::optional<std::uint32_t>> cases[] = {
      {0, 0u},
      {4294967295ULL, 4294967295u},
      {100000.0, 100000u},
      {4294967296ULL, std::nullopt},
      {-1, std::nullopt},
      {0.5, std::nullopt},
      {true, std::nullopt},
      {"7", std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    const json arguments = {{"n", value}};
    const CommandArguments read("c", arguments);
    if (expected) {
      EXPECT_EQ(read.unsigned32("n"), *expected) << value.dump();
    } else {
      EXPECT_THROW(read.unsigned32("n"), ArgumentError) << value.dump();
    }
  }
}

}  // namespace
}  // namespace pilvo
