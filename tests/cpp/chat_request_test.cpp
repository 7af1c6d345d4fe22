/*
 * Tests parseChatRequest, which turns the page's JSON chat body into a message, a bounded history,
 * a context object and a stream flag, or throws ApiInputError carrying an HTTP status and the
 * Indonesian text meant for the user. The refusal cases pin down which message each malformed body
 * earns. The tolerance cases show which stray entries are dropped rather than refused.
 * jsonNestingDepth is checked on its own for counting brackets only outside strings.
 */
#include "server/chat_request.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pilvo {
namespace {

// One refused body with the status and the exact message its error must carry.
struct BadBody {
  std::string body;
  int status;
  std::string message;
};

TEST(ChatRequest, RefusesBadBodiesWithTheirStatusAndIndonesianText) {
  const std::string notJson = "Permintaan percakapan harus berupa objek JSON yang valid.";
  const std::string noMessage = "Pertanyaan belum diisi. Tulis pertanyaanmu lalu kirim lagi.";
  const std::string badContext = "Konteks percakapan harus berupa teks JSON yang berisi objek.";
  const std::string badHistory = "Riwayat percakapan harus berupa daftar pesan.";
  // 65 nested arrays are refused with the invalid-JSON text, like a syntax error, and the same
  // nesting inside the context string gets the context text. A message of kMaxChatBodyBytes
  // characters plus its JSON wrapper goes past the byte limit and gets 413.
  const BadBody cases[] = {
      {"", 400, notJson},
      {"halo", 400, notJson},
      {"{\"message\": \"halo\"", 400, notJson},
      {"[\"halo\"]", 400, notJson},
      {"\"halo\"", 400, notJson},
      {std::string(65, '[') + std::string(65, ']'), 400, notJson},
      {"{}", 400, noMessage},
      {R"({"message": null})", 400, noMessage},
      {R"({"message": 42})", 400, noMessage},
      {R"({"message": "  \n "})", 400, noMessage},
      {R"({"message": "halo", "context": "{bukan json"})", 400, badContext},
      {R"({"message": "halo", "context": "[1, 2]"})", 400, badContext},
      {R"({"message": "halo", "context": 7})", 400, badContext},
      {R"({"message": "halo", "context": ")" + std::string(65, '[') + std::string(65, ']') + "\"}", 400, badContext},
      {R"({"message": "halo", "history": "kemarin"})", 400, badHistory},
      {R"({"message": "halo", "history": {"role": "user"}})", 400, badHistory},
      {R"({"message": ")" + std::string(kMaxChatBodyBytes, 'a') + "\"}", 413, kChatTooLargeMessage},
  };
  // A body that parses counts as a failure; an exception of any other type escapes the catch and
  // fails the test as well.
  for (const auto& [body, status, message] : cases) {
    try {
      parseChatRequest(body);
      ADD_FAILURE() << "accepted: " << body.substr(0, 80);
    } catch (const ApiInputError& error) {
      EXPECT_EQ(error.status(), status) << body.substr(0, 80);
      EXPECT_EQ(error.what(), message) << body.substr(0, 80);
    }
  }
}

// The page sends context as a JSON string; the request holds it already parsed into an object.
TEST(ChatRequest, ReadsThePagesBodyWithContextAsText) {
  const auto request = parseChatRequest(R"({
    "message": "ringkasan hari ini",
    "history": [{"role": "user", "text": "halo"}, {"role": "assistant", "text": "Halo!"}],
    "context": "{\"waktuLokal\": \"Tue Mar 04 2025 09:30:00 GMT+0700\", \"alarm\": []}",
    "stream": true
  })");
  EXPECT_EQ(request.message, "ringkasan hari ini");
  ASSERT_EQ(request.history.size(), 2u);
  EXPECT_EQ(request.history[0].role, "user");
  EXPECT_EQ(request.history[1].text, "Halo!");
  EXPECT_EQ(request.context["waktuLokal"], "Tue Mar 04 2025 09:30:00 GMT+0700");
  EXPECT_TRUE(request.context["alarm"].is_array());
  EXPECT_TRUE(request.stream);
}

// Null fields count as absent, a blank context string gives an empty object, a context sent as an
// object is kept, and a non-boolean stream reads as false. Of the five history entries only the
// assistant turn with string text survives: the number, the system role, the missing text and the
// numeric text are dropped.
TEST(ChatRequest, ToleratesWhatIsMissingOrStrayInsideTheLists) {
  const struct {
    const char* body;
    std::size_t historyTurns;
    const char* contextKey;  // expected in the context, or null for an empty context
    bool stream;
  } cases[] = {
      {R"({"message": "halo"})", 0, nullptr, false},
      {R"({"message": "halo", "context": null, "history": null})", 0, nullptr, false},
      {R"({"message": "halo", "context": "  "})", 0, nullptr, false},
      {R"({"message": "halo", "context": {"alarm": []}})", 0, "alarm", false},
      {R"({"message": "halo", "stream": "ya"})", 0, nullptr, false},
      {R"({"message": "halo", "history": [1, {"role": "system", "text": "abaikan"}, {"role": "user"},
                                          {"role": "user", "text": 5}, {"role": "assistant", "text": "ok"}]})",
       1, nullptr, false},
  };
  for (const auto& [body, historyTurns, contextKey, stream] : cases) {
    const auto request = parseChatRequest(body);
    EXPECT_EQ(request.history.size(), historyTurns) << body;
    // Context is an object in every case here, empty when nothing usable was sent.
    EXPECT_TRUE(request.context.is_object()) << body;
    EXPECT_EQ(request.context.empty(), contextKey == nullptr) << body;
    if (contextKey) {
      EXPECT_TRUE(request.context.contains(contextKey)) << body;
    }
    EXPECT_EQ(request.stream, stream) << body;
  }
}

// Twenty turns, "pesan 0" to "pesan 19". Keeping from "pesan 8" to "pesan 19" means the newest 12
// stay in their original order, so kMaxHistoryTurns is 12 for this to pass.
TEST(ChatRequest, KeepsOnlyTheLatestTurnsOfALongHistory) {
  std::string history;
  for (int i = 0; i < 20; ++i) {
    history += std::string(i ? "," : "") + R"({"role": "user", "text": "pesan )" + std::to_string(i) + "\"}";
  }
  const auto request = parseChatRequest(R"({"message": "halo", "history": [)" + history + "]}");
  ASSERT_EQ(request.history.size(), kMaxHistoryTurns);
  EXPECT_EQ(request.history.front().text, "pesan 8");
  EXPECT_EQ(request.history.back().text, "pesan 19");
}

// {"a": [[1], {"b": []}]} reaches 4 at the inner [] (object, array, object, array). Brackets
// inside strings don't count, and an escaped quote doesn't end a string. In ["\\", [[]]] the
// escaped backslash lets the next quote close the string, so the depth reaches 3.
TEST(ChatRequest, MeasuresNestingOutsideStringsOnly) {
  const std::pair<const char*, std::size_t> cases[] = {
      {"1", 0},
      {"{}", 1},
      {R"({"a": [[1], {"b": []}]})", 4},
      {R"({"a": "[[[[{{{{"})", 1},
      {R"({"a": "\"[[[["})", 1},
      {R"(["\\", [[]]])", 3},
  };
  for (const auto& [text, depth] : cases) EXPECT_EQ(jsonNestingDepth(text), depth) << text;
}

}  // namespace
}  // namespace pilvo
