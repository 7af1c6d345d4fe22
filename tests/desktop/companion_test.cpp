// The companion window against the fake shell: its creation and place, the
// four commands with their payload rules and window checks, and what the
// main window's close rule and quitting do with it there.
#include "desktop/companion_window.hpp"
#include "desktop/desktop_program.hpp"
#include "desktop/main_window_rules.hpp"
#include "desktop/native_commands.hpp"

#include "fake_shell.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace pilvo {
namespace {

using nlohmann::json;
using testing::FakeShell;
using Operations = std::vector<std::string>;

// Builds text by repetition so messages can be sized in characters when each letter takes several
// bytes.
std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// The companion sits at the primary monitor's bottom-right corner minus scaled offsets. At scale
// 1: 1920 − 176 = 1744 and 1080 − 236 = 844. At scale 2: 1920 + 3840 − 352 = 5408 and 2160 − 472 =
// 1688. With no primary monitor it is never moved.
TEST(CompanionSetUp, CreatesTheHiddenCompanionAt176And236ScaledPixelsFromThePrimaryMonitorsCorner) {
  struct Case {
    std::optional<shell::Monitor> primary;
    std::vector<shell::Position> placed;
  };
  const Case cases[] = {
      {shell::Monitor{{0, 0}, {1920, 1080}, 1.0}, {{1744, 844}}},
      {shell::Monitor{{1920, 0}, {3840, 2160}, 2.0}, {{5408, 1688}}},
      // 176 × 1.25 = 220 and 236 × 1.25 = 295; 1.33 truncates 234.08 and 313.88.
      {shell::Monitor{{0, 0}, {2400, 1500}, 1.25}, {{2180, 1205}}},
      {shell::Monitor{{-1366, 0}, {1366, 768}, 1.33}, {{-234, 455}}},
      {std::nullopt, {}},  // the shell's own place
  };
  for (const auto& test : cases) {
    NativeCommands commands;
    // The hooks create the companion after "main", so two windows exist and the last created is
    // the companion.
    FakeShell shell(desktopHooks(commands));
    shell.primary = test.primary;
    shell.add("main");
    ASSERT_EQ(shell.run(), 0);
    ASSERT_EQ(shell.created.size(), 2u);
    const auto& options = shell.created.back();
    EXPECT_EQ(options.label, "companion");
    EXPECT_EQ(options.document, "companion.html");
    EXPECT_EQ(options.title, "Pendamping Pilvo");
    EXPECT_EQ(options.innerSize, (shell::Size{160, 160}));
    EXPECT_FALSE(options.decorations);
    EXPECT_FALSE(options.shadow);
    EXPECT_TRUE(options.transparent);
    EXPECT_FALSE(options.resizable);
    EXPECT_TRUE(options.alwaysOnTop);
    EXPECT_TRUE(options.skipTaskbar);
    EXPECT_FALSE(options.visible);
    EXPECT_FALSE(options.focused);
    EXPECT_EQ(shell.window("companion").positions, test.placed);
  }
}

// Products beyond int64 saturate to its max or min, and NaN gives 0.
TEST(CompanionSetUp, ScaledPixelsTruncateAndSaturate) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(scaledPixels(176, 1.5), 264);
  EXPECT_EQ(scaledPixels(236, 1.75), 413);
  EXPECT_EQ(scaledPixels(160, 1e300), kMax);
  EXPECT_EQ(scaledPixels(-160, 1e300), kMin);
  EXPECT_EQ(scaledPixels(160, std::nan("")), 0);
}

// `call` returns the command's answer as text: "null" on success or "rejected: " followed by the
// refusal.
class CompanionCommands : public testing::NativeCommandsFixture {
 protected:
  testing::FakeWindow& main() { return shell_.window("main"); }
  testing::FakeWindow& companion() { return shell_.window("companion"); }
};

TEST_F(CompanionCommands, ReadyShowsTheCompanionItself) {
  companion().visible = false;
  EXPECT_EQ(call("companion", "native_companion_ready"), "null");
  EXPECT_TRUE(companion().visible);
  EXPECT_TRUE(main().operations.empty());
}

// Every known action runs unminimize, show, focus on main, in that order. Chat messages are
// trimmed, including U+3000 and U+00A0, then cut to 500 characters, e.g. 600 'a' to 500. Voice
// ignores its message. An unknown action touches nothing.
TEST_F(CompanionCommands, ActionsBringTheMainWindowForwardAndRelayVoiceAndChat) {
  const std::string message600(600, 'a');
  struct Case {
    json arguments;
    std::string answer;
    Operations mainOperations;
    std::vector<json> emitted;
  };
  const Operations forward{"unminimize", "show", "focus"};
  const Case cases[] = {
      {{{"action", "open"}}, "null", forward, {}},
      {{{"action", "voice"}, {"message", "diabaikan"}}, "null", forward, {"voice"}},
      {{{"action", "chat"}, {"message", "  apa jadwal hari ini?\n"}}, "null", forward,
       {{{"action", "chat"}, {"message", "apa jadwal hari ini?"}}}},
      {{{"action", "chat"}, {"message", message600}}, "null", forward,
       {{{"action", "chat"}, {"message", std::string(500, 'a')}}}},
      // Characters, not bytes: 501 two-byte letters keep 500 of them whole.
      {{{"action", "chat"}, {"message", "\u3000" + repeated("é", 501) + "\u00A0"}}, "null", forward,
       {{{"action", "chat"}, {"message", repeated("é", 500)}}}},
      // The main window comes forward before the message is read.
      {{{"action", "chat"}, {"message", " \t\u3000 "}}, "rejected: Pesan belum diisi", forward, {}},
      {{{"action", "chat"}}, "rejected: Pesan belum diisi", forward, {}},
      {{{"action", "dance"}}, "rejected: Tindakan tidak dikenal", {}, {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.arguments.dump());
    // Each case starts from a minimised, hidden main window with no recorded operations or events.
    main().operations.clear();
    main().emitted.clear();
    main().minimized = true;
    main().visible = false;
    EXPECT_EQ(call("companion", "native_companion_action", test.arguments), test.answer);
    EXPECT_EQ(main().operations, test.mainOperations);
    std::vector<json> payloads;
    for (const auto& [event, payload] : main().emitted) {
      EXPECT_EQ(event, "pilvo:companion-action");
      payloads.push_back(payload);
    }
    EXPECT_EQ(payloads, test.emitted);
    EXPECT_TRUE(companion().emitted.empty());
    EXPECT_FALSE(shell_.exitRequested());
  }
}

// When showing main fails, its text is the answer and nothing is emitted. Without main, the
// companion gets "not ready", and a caller whose window is gone gets its own refusal.
TEST_F(CompanionCommands, ActionFailuresAnswerTheirTextAndEmitNothing) {
  main().failWith = "Jendela tidak dapat ditampilkan";
  EXPECT_EQ(call("companion", "native_companion_action", {{"action", "voice"}}),
            "rejected: Jendela tidak dapat ditampilkan");
  EXPECT_TRUE(main().emitted.empty());

  shell_.remove("main");
  EXPECT_EQ(call("companion", "native_companion_action", {{"action", "open"}}), "rejected: Jendela utama belum siap");
  EXPECT_EQ(call("main", "native_companion_action", {{"action", "exit"}}), "rejected: Jendela pemanggil sudah ditutup");
}

// The close rule cancels closing and leaves main hidden, so closing main does not quit. Only the
// companion may ask to exit, and it exits with code 0.
TEST_F(CompanionCommands, ExitEndsTheProgramEvenWithTheMainWindowHidden) {
  EXPECT_EQ(mainWindowCloseRule(shell_, main()), shell::CloseDecision::Cancel);
  EXPECT_FALSE(main().visible);
  EXPECT_EQ(call("main", "native_companion_action", {{"action", "exit"}}), "rejected: Jendela tidak diizinkan");
  EXPECT_FALSE(shell_.exitRequested());
  EXPECT_EQ(call("companion", "native_companion_action", {{"action", "exit"}}), "null");
  EXPECT_TRUE(shell_.exitRequested());
  EXPECT_EQ(shell_.exitCode(), 0);
}

// Sizes in logical pixels: expanded with chat 300×380, expanded alone 300×250, collapsed 160×160.
// The bottom-right corner stays put and the top-left is then clamped to the monitor. From
// (1744,844) at 160: 1904 − 300 = 1604 and 1004 − 380 = 624. From (10,20): 170 − 300 = −130 clamps
// to 0. Without a monitor, (−130,−200) stays unclamped.
TEST_F(CompanionCommands, ResizeKeepsTheBottomRightCornerInsideTheMonitor) {
  struct Case {
    json arguments;
    shell::Position position;  // before, physical
    shell::Size size;          // before, physical
    double scale;
    std::optional<shell::Monitor> monitor;
    shell::Size logical;
    shell::Position moved;
  };
  const shell::Monitor screen{{0, 0}, {1920, 1080}, 1.0};
  const shell::Monitor hidpi{{1920, 0}, {3840, 2160}, 2.0};
  const Case cases[] = {
      {{{"expanded", true}, {"chat", true}}, {1744, 844}, {160, 160}, 1.0, screen, {300, 380}, {1604, 624}},
      {{{"expanded", true}}, {1744, 844}, {160, 160}, 1.0, screen, {300, 250}, {1604, 754}},
      {{{"expanded", true}, {"chat", false}}, {1604, 624}, {300, 380}, 1.0, screen, {300, 250}, {1604, 754}},
      {{{"expanded", false}, {"chat", true}}, {1604, 624}, {300, 380}, 1.0, screen, {160, 160}, {1744, 844}},
      // Near the top-left corner the window grows into the monitor, not off it.
      {{{"expanded", true}, {"chat", true}}, {10, 20}, {160, 160}, 1.0, screen, {300, 380}, {0, 0}},
      {{{"expanded", true}, {"chat", true}}, {5408, 1688}, {320, 320}, 2.0, hidpi, {300, 380}, {5128, 1248}},
      {{{"expanded", true}, {"chat", true}}, {1930, 10}, {320, 320}, 2.0, hidpi, {300, 380}, {1920, 0}},
      // A monitor smaller than the window: its top-left corner wins.
      {{{"expanded", true}, {"chat", true}}, {0, 0}, {160, 160}, 1.0, shell::Monitor{{0, 0}, {200, 200}, 1.0},
       {300, 380}, {0, 0}},
      {{{"expanded", true}, {"chat", true}}, {10, 20}, {160, 160}, 1.0, std::nullopt, {300, 380}, {-130, -200}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.arguments.dump() + " from " + std::to_string(test.position.x) + "," +
                 std::to_string(test.position.y));
    auto& window = companion();
    window.position = test.position;
    window.size = test.size;
    window.scale = test.scale;
    window.monitor = test.monitor;
    window.operations.clear();
    window.innerSizes.clear();
    window.positions.clear();
    EXPECT_EQ(call("companion", "native_companion_resize", test.arguments), "null");
    EXPECT_EQ(window.operations, (Operations{"resize", "move"}));
    EXPECT_EQ(window.innerSizes, std::vector<shell::Size>{test.logical});
    EXPECT_EQ(window.positions, std::vector<shell::Position>{test.moved});
  }
  companion().failWith = "Ukuran jendela ditolak";
  EXPECT_EQ(call("companion", "native_companion_resize", {{"expanded", true}}), "rejected: Ukuran jendela ditolak");
}

// Normalisation rules: unknown states, which are case-sensitive, become idle. Level is clamped to
// [0,1], and infinity becomes 0. Message is kept untrimmed but cut to 180 characters, e.g. two
// spaces plus 178 'm'. A missing message becomes null, and an unknown or empty character becomes
// "pilvo".
TEST_F(CompanionCommands, UpdatesReachTheCompanionNormalised) {
  const std::string message500(500, 'm');
  struct Case {
    json arguments;
    json payload;
  };
  const Case cases[] = {
      {{{"state", "speaking"}, {"level", 0.4}, {"message", "Halo"}, {"character", "orb"}},
       {{"state", "speaking"}, {"level", 0.4}, {"message", "Halo"}, {"character", "orb"}}},
      {{{"state", "waiting"}, {"level", 3}, {"character", "human"}},
       {{"state", "idle"}, {"level", 1.0}, {"message", nullptr}, {"character", "human"}}},
      {{{"state", "LISTENING"}, {"level", -2}, {"message", nullptr}, {"character", "kucing"}},
       {{"state", "idle"}, {"level", 0.0}, {"message", nullptr}, {"character", "pilvo"}}},
      // Not trimmed; cut at 180 characters.
      {{{"state", "thinking"}, {"level", 0}, {"message", "  " + message500}, {"character", "pilvo"}},
       {{"state", "thinking"}, {"level", 0.0}, {"message", "  " + std::string(178, 'm')}, {"character", "pilvo"}}},
      {{{"state", "error"}, {"level", 1e308 * 10}, {"message", ""}, {"character", ""}},
       {{"state", "error"}, {"level", 0.0}, {"message", ""}, {"character", "pilvo"}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.arguments.dump());
    companion().emitted.clear();
    EXPECT_EQ(call("main", "native_companion_update", test.arguments), "null");
    ASSERT_EQ(companion().emitted.size(), 1u);
    EXPECT_EQ(companion().emitted[0].first, "pilvo:companion-update");
    EXPECT_EQ(companion().emitted[0].second, test.payload);
    EXPECT_TRUE(main().emitted.empty());
  }
  // Only the main window may send updates; the refusal emits nothing, so the count stays at one.
  EXPECT_EQ(call("companion", "native_companion_update",
                 {{"state", "idle"}, {"level", 0}, {"character", "pilvo"}}),
            "rejected: Jendela tidak diizinkan");
  EXPECT_EQ(companion().emitted.size(), 1u);
}

}  // namespace
}  // namespace pilvo
