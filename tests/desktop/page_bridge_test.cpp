// The page bridge's message protocol as every backend uses it, and the
// rules around the scheme's handler; the page side runs in tests/shell.
#include "shell/page_bridge.hpp"
#include "shell/scheme.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace pilvo {
namespace {

using nlohmann::json;

// The script is checked only as text: the channel expression is pasted verbatim into a `post`
// constant, the script returns before defining anything when that expression is not a function,
// and otherwise it defines `__PILVO_SHELL__` on window through Object.defineProperty.
TEST(PageBridge, TheBackendGivesOnlyItsChannel) {
  const std::string channel = "window.saluranUji && window.saluranUji.kirim";
  const auto script = shell::pageBridgeScript(channel);
  EXPECT_NE(script.find("const post = " + channel + ";"), std::string::npos);
  EXPECT_NE(script.find("if (typeof post !== 'function') return;"), std::string::npos) << "no channel, no global";
  EXPECT_NE(script.find("Object.defineProperty(window, '__PILVO_SHELL__'"), std::string::npos);
}

TEST(PageBridge, ReadsCommandMessagesAndNamesTheWindowItself) {
  // The window label comes from the second argument, not from the message; this message names no
  // window and the call still carries "main".
  const auto call = shell::parseCommandMessage(R"({"command":"native_verify_pin","args":{"pin":"246810"}})", "main");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->command, "native_verify_pin");
  EXPECT_EQ(call->arguments, json({{"pin", "246810"}}));
  EXPECT_EQ(call->windowLabel, "main");

  // The message claims "main", but the result must carry "companion", the label the backend
  // passed.
  const auto named = shell::parseCommandMessage(R"({"command":"native_close","args":{},"windowLabel":"main"})",
                                                "companion");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->windowLabel, "companion") << "the page cannot choose its window";

  // Each must be refused: empty text, text that is not JSON, JSON that is not an object, no
  // command, a command that is not a string, and no args member.
  for (const char* message : {"", "bukan json", "[]", R"({"args":{}})", R"({"command":7,"args":{}})",
                              R"({"command":"native_platform"})"}) {
    EXPECT_FALSE(shell::parseCommandMessage(message, "main")) << message;
  }
}

TEST(PageBridge, AnswersAndEventsTravelAsTextThePageCanRead) {
  // An outcome is encoded as a JSON object with one member: value for a resolved result, null
  // included, or error for a rejection.
  EXPECT_EQ(shell::encodeOutcome(shell::Resolved{json{{"ok", true}}}), R"({"value":{"ok":true}})");
  EXPECT_EQ(shell::encodeOutcome(shell::Resolved{json()}), R"({"value":null})");
  EXPECT_EQ(shell::encodeOutcome(shell::Rejected{"Jendela tidak diizinkan"}), R"({"error":"Jendela tidak diizinkan"})");
  // Text that is not UTF-8 still makes a readable answer.
  EXPECT_EQ(shell::encodeOutcome(shell::Rejected{"gagal \xff"}), "{\"error\":\"gagal \xEF\xBF\xBD\"}");

  const auto script = shell::eventDeliveryScript("pilvo:companion-update",
                                                 {{"message", "</script>\u2028 \"kutip\" é"}});
  EXPECT_EQ(script,
            "window.__PILVO_SHELL_DELIVER__ && window.__PILVO_SHELL_DELIVER__(\"pilvo:companion-update\", "
            "{\"message\":\"</script>\\u2028 \\\"kutip\\\" \\u00e9\"});");
}

// Records the one answer a reply gives.
class RecordingTarget final : public shell::SchemeReplyTarget {
 public:
  // Every response is kept so a test can count them; stream records its head the same way and
  // returns no stream, and whenGone drops its callback.
  void finish(shell::SchemeResponse response) override { finished.push_back(std::move(response)); }
  std::unique_ptr<shell::SchemeStream> stream(shell::SchemeResponse head) override {
    finished.push_back(std::move(head));
    return nullptr;
  }
  void whenGone(std::function<void()>) override {}
  std::vector<shell::SchemeResponse> finished;
};

TEST(SchemeRequests, OnlyLocalhostIsServedAndAFailingHandlerFailsOnlyItsRequest) {
  // Wraps a fresh RecordingTarget in a SchemeReply and returns every response the request
  // produced.
  const auto serve = [](const shell::SchemeHandler& handler, const char* host) {
    auto target = std::make_shared<RecordingTarget>();
    shell::serveSchemeRequest(handler, host, shell::SchemeRequest{}, shell::SchemeReply(target));
    return target->finished;
  };
  // Finishes twice; only the first response, "ok", may reach the target.
  const auto answering = [](shell::SchemeRequest, shell::SchemeReply reply) {
    reply.finish(shell::plainSchemeResponse(200, "ok"));
    reply.finish(shell::plainSchemeResponse(500, "kedua"));
  };
  const auto throwing = [](shell::SchemeRequest, shell::SchemeReply) { throw std::runtime_error("rusak"); };
  const auto silent = [](shell::SchemeRequest, shell::SchemeReply) {};

  const auto answered = serve(answering, "localhost");
  ASSERT_EQ(answered.size(), 1u) << "one answer, however often the handler gives one";
  EXPECT_EQ(*answered[0].body, "ok");
  // Any host but "localhost", the empty one included, gets 403 with the refusal body, and neither
  // of the handler's answers reaches the target.
  const std::pair<std::string, int> refused[] = {{"pilvo.app", 403}, {"", 403}};
  for (const auto& [host, status] : refused) {
    const auto answer = serve(answering, host.c_str());
    ASSERT_EQ(answer.size(), 1u) << host;
    EXPECT_EQ(answer[0].status, status) << host;
    EXPECT_EQ(*answer[0].body, "Alamat tidak diizinkan.") << host;
  }
  // A handler that throws and one that returns without answering both end in exactly one 500 with
  // the same body.
  for (const auto& handler : {shell::SchemeHandler(throwing), shell::SchemeHandler(silent)}) {
    const auto answer = serve(handler, "localhost");
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].status, 500);
    EXPECT_EQ(*answer[0].body, "Dokumen tidak dapat dibaca.");
  }
}

}  // namespace
}  // namespace pilvo
