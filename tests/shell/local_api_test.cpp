// The local API on the desktop program's document scheme, as a page meets it
// in a real window: its own origin under the policy and nothing more, a
// model's answer read piece by piece while the model still produces it, and a
// page that gives up on a chat freeing the model for the next one.
#include "fake_model.hpp"
#include "server/local_api.hpp"
#include "server/model_relay.hpp"
#include "shell_session.hpp"

#include <gtest/gtest.h>

namespace pilvo::testing {
namespace {

using nlohmann::json;

DesktopOptions withModel(const FakeModel& model, const std::string& behaviour) {
  DesktopOptions options;
  options.model.origin = model.origin();
  options.model.path = "/" + behaviour + FakeModel::kEndpoint;
  // Far beyond the test's patience: only the page's leaving ends a model
  // that hangs.
  options.model.idleTimeout = options.model.totalTimeout = std::chrono::minutes(10);
  return options;
}

constexpr const char* kAsk = R"JS(
  const ask = (message, signal) => fetch('/api/chat', {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ message, history: [], context: '{}', stream: true }),
    signal,
  });
)JS";

TEST(DesktopLocalApi, AnswersOnThePagesOwnOriginWhichThePolicyAdmitsAlone) {
  ShellSession session(desktopShellFixture());
  auto& main = session.openMain();
  const auto seen = evaluateJson(main, std::string(kAsk) + R"JS(
    const blocked = [];
    document.addEventListener('securitypolicyviolation', (event) => blocked.push(`${event.violatedDirective} ${event.blockedURI}`));
    const settings = await fetch('/api/cloud-config', { cache: 'no-store' });
    const answer = await ask('kamu bisa apa?');
    const lines = (await answer.text()).split('\n').filter(Boolean).map((line) => JSON.parse(line));
    const elsewhere = await fetch('pilvo://lain/api/cloud-config').then((response) => response.status, () => 'diblokir');
    const unknown = await fetch('/api/upload', { method: 'POST', body: '{}' });
    const speech = await fetch('/api/speech', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ text: 'Halo, aku Pilvo.', voice: 'indonesia-bright', stream: true }),
    });
    const spoken = (await speech.text()).split('\n').filter(Boolean).map((line) => JSON.parse(line));
    await new Promise((resolve) => setTimeout(resolve));  // the violation event comes after the rejection
    return {
      settings: { status: settings.status, cache: settings.headers.get('cache-control'), body: await settings.json() },
      answer: { status: answer.status, type: answer.headers.get('content-type'), first: lines[0].text.slice(0, 28), last: lines.at(-1) },
      elsewhere, blocked,
      unknown: { status: unknown.status, body: await unknown.json() },
      speech: {
        status: speech.status, provider: speech.headers.get('x-pilvo-voice-provider'),
        first: { rate: spoken[0].rate, channels: spoken[0].channels, audio: spoken[0].audio.length > 0 },
        last: spoken.at(-1),
      },
    };
  )JS");
  EXPECT_EQ(seen["settings"], json({{"status", 200}, {"cache", "no-store"}, {"body", {{"url", ""}, {"publishableKey", ""}}}}));
  EXPECT_EQ(seen["answer"], json({{"status", 200},
                                  {"type", "application/x-ndjson; charset=utf-8"},
                                  {"first", "Aku Pilvo, asisten harianmu."},
                                  {"last", {{"done", true}}}}));
  EXPECT_EQ(seen["elsewhere"], "diblokir");
  const auto blocked = seen["blocked"].get<std::vector<std::string>>();
  EXPECT_EQ(std::count_if(blocked.begin(), blocked.end(),
                          [](const std::string& violation) { return violation.rfind("connect-src ", 0) == 0; }),
            1)
      << seen["blocked"];
  EXPECT_EQ(seen["speech"], json({{"status", 200},
                                  {"provider", "eSpeak NG"},
                                  {"first", {{"rate", 22050}, {"channels", 1}, {"audio", true}}},
                                  {"last", {{"done", true}}}}));
  EXPECT_EQ(seen["unknown"]["status"], 404);
  EXPECT_EQ(seen["unknown"]["body"]["message"], api_messages::kNotFound);
}

TEST(DesktopLocalApi, AModelsAnswerReachesThePageWhileItIsProduced) {
  FakeModel model;
  ShellSession session(desktopShellFixture(), withModel(model, "slow"));
  auto& main = session.openMain();
  const auto early = evaluateJson(main, std::string(kAsk) + R"JS(
    const response = await ask('halo');
    window.reader = response.body.getReader();
    window.decoder = new TextDecoder();
    window.text = '';
    while (window.text.split('\n').length <= 3) {
      const { value, done } = await window.reader.read();
      if (done) break;
      window.text += window.decoder.decode(value, { stream: true });
    }
    return { status: response.status, type: response.headers.get('content-type'), text: window.text };
  )JS");
  EXPECT_EQ(early["status"], 200);
  EXPECT_EQ(early["type"], "application/x-ndjson; charset=utf-8");
  const std::string piece = "{\"text\":\"la\"}\n";
  EXPECT_EQ(early["text"].get<std::string>().rfind(piece + piece + piece, 0), 0u)
      << early["text"] << ": read while the model has not finished";

  model.release();  // the slow model then drops its connection
  const auto rest = evaluateJson(main, R"JS(
    for (;;) {
      const { value, done } = await window.reader.read();
      if (done) break;
      window.text += window.decoder.decode(value, { stream: true });
    }
    return window.text.trim().split('\n').at(-1);
  )JS");
  EXPECT_EQ(json::parse(rest.get<std::string>()), json({{"error", kModelTexts.cut}}));
}

TEST(DesktopLocalApi, AChatThePageGivesUpOnStopsWaitingForTheModel) {
  FakeModel model;
  ShellSession session(desktopShellFixture(), withModel(model, "hang"));
  auto& main = session.openMain();
  // Four chats take every place with the model; a fifth is asked to wait.
  // (The web view hands a streamed answer's head to the page with its first
  // bytes, so the four stay pending while the model thinks.)
  evaluateJson(main, std::string(kAsk) + R"JS(
    window.chats = [];
    for (let i = 0; i < 4; i += 1) {
      const controller = new AbortController();
      window.chats.push({ controller, answer: ask('halo', controller.signal).then((r) => r.status, (e) => e.name) });
    }
    return null;
  )JS");
  // The loop keeps running while the test waits: it carries the requests.
  ASSERT_TRUE(pumpUntil([&] { return model.hanging() == 4; }));
  EXPECT_EQ(evaluateJson(main, std::string(kAsk) + "return (await ask('halo')).status;"), 503);

  // The page gives up on one chat: once its work has stopped, its place
  // comes free and the page's next try reaches the model.
  EXPECT_EQ(evaluateJson(main, std::string(kAsk) + R"JS(
    window.chats[0].controller.abort();
    window.retrying = (async () => {
      for (;;) {
        const response = await ask('halo lagi');
        if (response.status !== 503) return;
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    })();
    return await window.chats[0].answer;
  )JS"),
            "AbortError");
  EXPECT_TRUE(pumpUntil([&] { return model.hanging() == 5; })) << "the abandoned chat still holds its place";
}

}  // namespace
}  // namespace pilvo::testing
