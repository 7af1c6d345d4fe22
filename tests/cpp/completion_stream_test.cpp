/*
 * Checks CompletionStream, which is fed server-sent event text in arbitrary chunks, passes each
 * piece of answer text to a sink callback, and is closed with finish; complete() and failed() then
 * tell how the stream ended. A false return from feed or finish means reading stopped, either
 * because the sink refused a piece or because the reader failed. The read helper splits one stream
 * at every byte position, so each case shows the result does not depend on where chunks break.
 * completionText reads a single, non-streamed response body.
 */
#include "server/completion_stream.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pilvo {
namespace {

// What one split reading produced, compared field by field against the expected case.
struct Outcome {
  std::string text;
  bool complete = false;
  bool failed = false;
  bool stopped = false;  // feed or finish asked to stop
};

// Feeds the stream cut at `cut` (and whole when cut is 0 or the end).
Outcome read(const std::string& stream, std::size_t cut) {
  Outcome outcome;
  CompletionStream reader;
  // The sink accepts every piece, so a stop here can only come from the reader itself.
  const auto sink = [&outcome](const std::string& piece) {
    outcome.text += piece;
    return true;
  };
  // The || chain short-circuits: once a feed returns false, the later feed and finish are not
  // called. With cut 0 the first feed gets an empty view and the second gets the whole stream.
  outcome.stopped = !reader.feed(std::string_view(stream).substr(0, cut), sink) ||
                    !reader.feed(std::string_view(stream).substr(cut), sink) || !reader.finish(sink);
  outcome.complete = reader.complete();
  outcome.failed = reader.failed();
  return outcome;
}

TEST(CompletionStream, ReadsTheSameAnswerHoweverTheBytesArrive) {
  // A finish reason ends a stream as complete even without [DONE], and a last event lacking its
  // blank line is completed by finish. An error after some text keeps the text already passed on
  // and marks the stream failed.
  const struct {
    const char* what;
    std::string stream;
    const char* text;
    bool complete;
    bool failed;
  } cases[] = {
      {"OpenAI style with [DONE]",
       "data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\n\n"
       "data: {\"choices\":[{\"delta\":{\"content\":\"Halo\"}}]}\n\n"
       "data: {\"choices\":[{\"delta\":{\"content\":\", Budi \\u2014 apa kabar?\"}}]}\n\n"
       "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\"}]}\n\n"
       "data: [DONE]\n\n",
       "Halo, Budi — apa kabar?", true, false},
      {"CRLF line ends, comments, no space after the colon",
       ": ping\r\n\r\ndata:{\"choices\":[{\"delta\":{\"content\":\"Satu\"}}]}\r\n\r\nevent: message\r\nid: 2\r\n"
       "data: {\"choices\":[{\"delta\":{\"content\":\" dua\"}}]}\r\n\r\ndata: [DONE]\r\n\r\n",
       "Satu dua", true, false},
      {"a finish reason without [DONE] (Ollama's last chunk)",
       "data: {\"choices\":[{\"delta\":{\"content\":\"Ya\"},\"finish_reason\":\"stop\"}]}\n\n", "Ya", true, false},
      {"the last event without its blank line",
       "data: {\"choices\":[{\"delta\":{\"content\":\"Akhir\"}}]}\n\ndata: [DONE]", "Akhir", true, false},
      {"whole messages and legacy text fields",
       "data: {\"choices\":[{\"message\":{\"content\":\"A\"}}]}\n\ndata: {\"choices\":[{\"text\":\"B\"}]}\n\n"
       "data: [DONE]\n\n",
       "AB", true, false},
      {"null content and usage chunks carry nothing",
       "data: {\"choices\":[{\"delta\":{\"content\":null}}]}\n\ndata: {\"usage\":{\"total_tokens\":3}}\n\n"
       "data: {\"choices\":[{\"delta\":{\"content\":\"Oke\"}}]}\n\ndata: [DONE]\n\n",
       "Oke", true, false},
      {"ends early", "data: {\"choices\":[{\"delta\":{\"content\":\"Sebagian\"}}]}\n\n", "Sebagian", false, false},
      {"an error object", "data: {\"choices\":[{\"delta\":{\"content\":\"Awal\"}}]}\n\ndata: {\"error\":{\"message\":\"x\"}}\n\n",
       "Awal", false, true},
      {"llama.cpp's error field", "error: {\"code\":500}\n\n", "", false, true},
      {"data that is not JSON", "data: <html>\n\n", "", false, true},
  };
  for (const auto& [what, stream, text, complete, failed] : cases) {
    // A stream of n bytes is read n + 1 ways, including the cuts at 0 and at the end.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
      const auto outcome = read(stream, cut);
      ASSERT_EQ(outcome.text, text) << what << " cut at " << cut;
      ASSERT_EQ(outcome.complete, complete) << what << " cut at " << cut;
      ASSERT_EQ(outcome.failed, failed) << what << " cut at " << cut;
      // Since the sink never refuses, stopping must coincide with failure; a stream that just ends
      // early is neither complete nor failed.
      ASSERT_EQ(outcome.stopped, failed) << what << " cut at " << cut;
    }
  }
}

TEST(CompletionStream, StopsWhenTheListenerGoesOrALineNeverEnds) {
  CompletionStream stream;
  int pieces = 0;
  // Returns true for the first piece and false for the second, so the third piece is never
  // delivered and pieces stays at 2.
  const auto refuseSecond = [&pieces](const std::string&) { return ++pieces < 2; };
  EXPECT_FALSE(stream.feed("data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\n\n"
                           "data: {\"choices\":[{\"delta\":{\"content\":\"b\"}}]}\n\n"
                           "data: {\"choices\":[{\"delta\":{\"content\":\"c\"}}]}\n\n",
                           refuseSecond));
  EXPECT_EQ(pieces, 2);
  // A listener refusing a piece stops reading but does not count as a failure.
  EXPECT_FALSE(stream.failed());

  CompletionStream endless;
  const auto ignore = [](const std::string&) { return true; };
  // 64 KiB with no line end, fed at most 20 times (1.25 MiB); the reader must give up and report
  // failure before that.
  const std::string piece(64 * 1024, 'x');
  bool reading = true;
  for (int i = 0; i < 20 && reading; ++i) reading = endless.feed(piece, ignore);
  EXPECT_FALSE(reading);
  EXPECT_TRUE(endless.failed());
}

TEST(CompletionStream, ReadsAWholeCompletionBody) {
  EXPECT_EQ(completionText(R"({"choices":[{"message":{"role":"assistant","content":"Utuh"}}]})"), "Utuh");
  EXPECT_EQ(completionText(R"({"choices":[{"text":"Lama"}]})"), "Lama");
  // None of these bodies yields any text: empty text, an array, an empty object, no choices, a
  // message without content, and HTML.
  for (const char* body : {"", "[]", "{}", R"({"choices":[]})", R"({"choices":[{"message":{}}]})", "<html>"}) {
    EXPECT_FALSE(completionText(body).has_value()) << body;
  }
}

}  // namespace
}  // namespace pilvo
