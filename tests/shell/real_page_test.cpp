// The real interface from the table linked into the program, in the real
// window: the title bar shows under the desktop program, the page starts, and
// a question typed into the command line is answered by the program's own
// local API. Leaves screenshots in tests/output for review.
#include "core/document_table.hpp"
#include "shell_session.hpp"

#include <gtest/gtest.h>

namespace pilvo::testing {
namespace {

// Serves the interface linked into the program. It waits until the page is marked as native
// desktop, the app reports ready, fonts have loaded and two frames have painted, and only then
// measures the title bar.
TEST(RealPage, StartsWithTheTitleBarAndIsCapturedForReview) {
  ShellSession session(DocumentTable::embedded());
  auto& main = session.openMain();
  // The script polls every 20 ms, and `evaluateJson` hands back the object it returns as JSON.
  const auto state = evaluateJson(main, R"JS(
    const until = async (condition) => { while (!condition()) await new Promise((r) => setTimeout(r, 20)); };
    await until(() => document.documentElement.hasAttribute('data-native-desktop') && window.__PILVO_APP_READY);
    await document.fonts.ready;
    // Two frames: the state above has been laid out and painted.
    for (let frame = 0; frame < 2; frame += 1) await new Promise((r) => requestAnimationFrame(r));
    const titlebar = document.getElementById('nativeTitlebar').getBoundingClientRect();
    const topbar = document.querySelector('.topbar').getBoundingClientRect();
    return {
      platform: document.documentElement.dataset.nativePlatform,
      titlebar: [titlebar.top, titlebar.height, titlebar.width],
      topbarTop: topbar.top,
      buttons: [...document.querySelectorAll('[data-native-window]')].map((b) => b.getAttribute('aria-label')),
      group: document.querySelector('.native-window-controls').getAttribute('aria-label'),
    };
  )JS");
  EXPECT_EQ(state["platform"], "linux");
  // The title bar sits at the very top, 38 px high, across the window's full 1280 px width.
  EXPECT_EQ(state["titlebar"], nlohmann::json({0, 38, 1280}));
  // The top bar's top of 38 equals the title bar's top 0 plus its height 38.
  EXPECT_EQ(state["topbarTop"], 38) << "the page's top bar starts under the title bar";
  // The window buttons' labels, in the order they appear in the document.
  EXPECT_EQ(state["buttons"], nlohmann::json({"Layar penuh", "Perkecil jendela", "Perbesar atau pulihkan jendela",
                                              "Tutup Pilvo"}));
  EXPECT_EQ(state["group"], "Kontrol jendela");
  auto* toplevel = GTK_WIDGET(dynamic_cast<shell::gtk::WebWindow&>(main).gtkWindow());
  // The screenshot is taken only once the X window shows content.
  EXPECT_TRUE(pumpUntil([&] { return showsContent(xidOf(toplevel)); }));
  saveScreenshot(std::filesystem::path(PILVO_OUTPUT_DIR) / "desktop-main-window.png");
}

TEST(RealPage, AnswersAQuestionTypedIntoTheCommandLineFromTheProgramsOwnApi) {
  ShellSession session(DocumentTable::embedded());
  auto& main = session.openMain();
  auto* toplevel = GTK_WIDGET(dynamic_cast<shell::gtk::WebWindow&>(main).gtkWindow());
  // The observer and the fetch wrapper are installed before anything is typed, so the whole reply
  // and every request it causes are recorded.
  evaluateJson(main, R"JS(
    const until = async (condition) => { while (!condition()) await new Promise((r) => setTimeout(r, 20)); };
    await until(() => window.__PILVO_APP_READY);
    // Every state the assistant's last bubble passes through, to tell a
    // streamed answer from one that appears whole.
    window.replyStates = [];
    new MutationObserver(() => {
      const last = [...document.querySelectorAll('#chatMessages .chat-message[data-role="assistant"]')].at(-1);
      if (last) window.replyStates.push(last.hasAttribute('data-streaming'));
    }).observe(document.getElementById('chatMessages'), { childList: true, subtree: true, attributes: true, characterData: true });
    // The page's calls, to tell the program's own API from the hosted function.
    window.calls = [];
    const fetchFirst = window.fetch;
    window.fetch = (input, options) => {
      window.calls.push(new URL(input instanceof Request ? input.url : input, location.href).href);
      return fetchFirst(input, options);
    };
    document.getElementById('commandInput').focus();
    return null;
  )JS");
  // `--sync` waits until the window is active, so the typed keys and Return reach the focused
  // command input. The 20 ms delay paces the keystrokes.
  runTool({"xdotool", "windowactivate", "--sync", std::to_string(xidOf(toplevel))});
  runTool({"xdotool", "type", "--delay", "20", "kamu bisa apa?"});
  runTool({"xdotool", "key", "Return"});

  // Waits for the newest assistant bubble that is no longer streaming and whose paragraph starts
  // with the expected greeting. It keeps only the /api/ and /functions/ requests.
  const auto answer = evaluateJson(main, R"JS(
    const finished = () => [...document.querySelectorAll(
      '#chatMessages .chat-message[data-role="assistant"]:not([data-streaming]) p')].at(-1)?.textContent;
    while (!finished()?.startsWith('Aku Pilvo')) await new Promise((r) => setTimeout(r, 20));
    for (let frame = 0; frame < 2; frame += 1) await new Promise((r) => requestAnimationFrame(r));
    return {
      reply: finished(),
      question: [...document.querySelectorAll('#chatMessages .chat-message[data-role="user"] p')].at(-1)?.textContent,
      calls: window.calls.filter((address) => address.includes('/api/') || address.includes('/functions/')),
      streamedFirst: window.replyStates.includes(true),
    };
  )JS");
  EXPECT_EQ(answer["question"], "kamu bisa apa?");
  // `rfind(prefix, 0) == 0` is a starts-with test on the reply text.
  EXPECT_EQ(answer["reply"].get<std::string>().rfind("Aku Pilvo, asisten harianmu. Tulis kalimat singkat", 0), 0u)
      << answer["reply"];
  // The answer is spoken too (replies are spoken unless set to silent), a part
  // at a time: how many parts were asked for by now depends on the playing.
  const auto& calls = answer["calls"];
  // At least the chat request plus one speech request.
  ASSERT_GE(calls.size(), 2u) << calls;
  EXPECT_EQ(calls[0], "pilvo://localhost/api/chat") << "the program's own API, not the hosted function";
  // Every request after the chat must be a speech part, so any call to a hosted /functions/
  // address fails here.
  for (std::size_t index = 1; index < calls.size(); ++index) EXPECT_EQ(calls[index], "pilvo://localhost/api/speech") << calls;
  EXPECT_EQ(answer["streamedFirst"], true) << "the bubble showed the answer while it streamed";
  saveScreenshot(std::filesystem::path(PILVO_OUTPUT_DIR) / "desktop-assistant-answer.png");
}

}  // namespace
}  // namespace pilvo::testing
