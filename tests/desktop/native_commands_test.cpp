/*
 * Drives the native command bridge through NativeCommandsFixture, a FakeShell with a main and a
 * companion window, calling commands as each window's page would. Each check compares the answer
 * text the page sees with the operations recorded on both windows. Covered are which window may
 * call which command, argument checks that run before the window check, window failures that pass
 * on the shell's text, unknown commands and closed callers. Reply is tested on its own for
 * answering at most once.
 */
#include "desktop/native_commands.hpp"

#include "fake_shell.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace pilvo {
namespace {

using nlohmann::json;

const std::string kSalt = "AAECAwQFBgcICQoLDA0ODw==";
const std::string kHash = "tIFsGwiFLIYn0OKhUxTzYov4DnH6Yj8p5AMr6pTT0xw=";  // PIN 246810, 100000 rounds

// The default PIN matches kHash. "246811" is well formed and answers false, while the five-digit
// "24681" is refused as invalid PIN data.
json pinArguments(const std::string& pin = "246810") {
  return {{"pin", pin}, {"salt", kSalt}, {"hash", kHash}, {"iterations", 100000}};
}

class NativeCommandsTest : public testing::NativeCommandsFixture {
 protected:
  // The live list of what a window was asked to do, in call order. Tests clear it between calls.
  std::vector<std::string>& operations(const std::string& label) { return shell_.window(label).operations; }
};

// One call and the exact operations expected on each window afterwards. An empty list means that
// window must not be touched.
struct Case {
  const char* caller;
  const char* command;
  json arguments;
  std::string answer;
  std::vector<std::string> mainOperations;
  std::vector<std::string> companionOperations;
};

// notAllowed is the answer when a window calls a command meant for the other one. notYet is the
// answer when main asks to install an update.
TEST_F(NativeCommandsTest, AnswersAndActsOnTheCallingWindowOnly) {
  const std::string notAllowed = "rejected: Jendela tidak diizinkan";
  const std::string notYet = "rejected: Belum tersedia di versi ini";
  // The companion's action, here a chat, acts on main: unminimize, show, then focus. A companion
  // resize records resize followed by move on the companion.
  const Case cases[] = {
      {"main", "native_platform", json::object(), "\"linux\"", {}, {}},
      {"companion", "native_platform", json::object(), "\"linux\"", {}, {}},
      {"companion", "native_app_version", json::object(), "\"0.37.34\"", {}, {}},
      {"main", "native_minimize", json::object(), "null", {"minimize"}, {}},
      {"companion", "native_minimize", json::object(), "null", {}, {"minimize"}},
      {"companion", "native_toggle_maximize", json::object(), "null", {}, {"maximize"}},
      {"main", "native_close", json::object(), "null", {"close"}, {}},
      {"companion", "native_close", json::object(), "null", {}, {"close"}},
      {"companion", "native_start_dragging", json::object(), "null", {}, {"drag"}},
      {"main", "native_toggle_fullscreen", json::object(), "true", {"fullscreen"}, {}},
      {"companion", "native_toggle_fullscreen", json::object(), notAllowed, {}, {}},
      {"main", "native_verify_pin", pinArguments(), "true", {}, {}},
      {"main", "native_verify_pin", pinArguments("246811"), "false", {}, {}},
      {"main", "native_verify_pin", pinArguments("24681"), "rejected: Data PIN tidak valid", {}, {}},
      {"companion", "native_verify_pin", pinArguments(), notAllowed, {}, {}},
      {"companion", "native_verify_pin", pinArguments("x"), notAllowed, {}, {}},
      {"main", "native_companion_ready", json::object(), notAllowed, {}, {}},
      {"companion", "native_companion_ready", json::object(), "null", {}, {"show"}},
      {"main", "native_companion_action", {{"action", "open"}}, notAllowed, {}, {}},
      {"companion", "native_companion_action", {{"action", "chat"}, {"message", "halo"}}, "null",
       {"unminimize", "show", "focus"}, {}},
      {"main", "native_companion_resize", {{"expanded", true}}, notAllowed, {}, {}},
      {"companion", "native_companion_resize", {{"expanded", false}, {"chat", nullptr}}, "null", {},
       {"resize", "move"}},
      {"companion", "native_companion_update",
       {{"state", "idle"}, {"level", 0.5}, {"character", "pilvo"}}, notAllowed, {}, {}},
      {"main", "native_companion_update",
       {{"state", "idle"}, {"level", 0}, {"message", nullptr}, {"character", "pilvo"}}, "null", {}, {}},
      {"companion", "native_install_update", {{"expectedVersion", "0.37.35"}}, notAllowed, {}, {}},
      {"main", "native_install_update", {{"expectedVersion", "0.37.35"}}, notYet, {}, {}},
  };
  // Toggles read the current state, so each case starts from cleared operations with fullscreen
  // and maximized false. A fullscreen toggle from main then answers "true" and records
  // "fullscreen".
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.caller) + " " + test.command + " " + test.arguments.dump());
    operations("main").clear();
    operations("companion").clear();
    shell_.window("main").fullscreen = false;
    shell_.window("companion").maximized = false;
    EXPECT_EQ(call(test.caller, test.command, test.arguments), test.answer);
    EXPECT_EQ(operations("main"), test.mainOperations);
    EXPECT_EQ(operations("companion"), test.companionOperations);
  }
}

// The second toggle reverses the first. Fullscreen answers the new state, while maximize answers
// null.
TEST_F(NativeCommandsTest, TogglesReadTheWindowsStateAndAnswerTheNewOne) {
  EXPECT_EQ(call("main", "native_toggle_fullscreen"), "true");
  EXPECT_EQ(call("main", "native_toggle_fullscreen"), "false");
  EXPECT_EQ(operations("main"), (std::vector<std::string>{"fullscreen", "unfullscreen"}));

  operations("main").clear();
  EXPECT_EQ(call("main", "native_toggle_maximize"), "null");
  EXPECT_EQ(call("main", "native_toggle_maximize"), "null");
  EXPECT_EQ(operations("main"), (std::vector<std::string>{"maximize", "unmaximize"}));
}

// Argument errors win over the window rule: the companion's numeric pin gets the type message, not
// notAllowed.
TEST_F(NativeCommandsTest, TheBridgeRefusesMissingOrMistypedArgumentsBeforeTheWindowCheck) {
  // Iterations must be a whole number from 0 to 4294967295. So -1, 1.5, 4294967296 and the string
  // "100000" are all refused.
  const std::vector<std::tuple<const char*, const char*, json, std::string>> table = {
      {"main", "native_verify_pin", {{"salt", kSalt}, {"hash", kHash}, {"iterations", 100000}},
       "Argumen pin untuk perintah native_verify_pin tidak ada"},
      {"companion", "native_verify_pin", {{"pin", 246810}, {"salt", kSalt}, {"hash", kHash}, {"iterations", 100000}},
       "Argumen pin untuk perintah native_verify_pin harus berupa teks"},
      {"main", "native_verify_pin", {{"pin", "246810"}, {"salt", kSalt}, {"hash", kHash}, {"iterations", -1}},
       "Argumen iterations untuk perintah native_verify_pin harus berupa bilangan bulat 0 sampai 4294967295"},
      {"main", "native_verify_pin", {{"pin", "246810"}, {"salt", kSalt}, {"hash", kHash}, {"iterations", 1.5}},
       "Argumen iterations untuk perintah native_verify_pin harus berupa bilangan bulat 0 sampai 4294967295"},
      {"main", "native_verify_pin",
       {{"pin", "246810"}, {"salt", kSalt}, {"hash", kHash}, {"iterations", 4294967296ULL}},
       "Argumen iterations untuk perintah native_verify_pin harus berupa bilangan bulat 0 sampai 4294967295"},
      {"main", "native_verify_pin", {{"pin", "246810"}, {"salt", kSalt}, {"hash", kHash}, {"iterations", "100000"}},
       "Argumen iterations untuk perintah native_verify_pin harus berupa bilangan bulat 0 sampai 4294967295"},
      {"main", "native_companion_resize", {{"expanded", "ya"}},
       "Argumen expanded untuk perintah native_companion_resize harus berupa boolean"},
      {"main", "native_companion_update", {{"state", "idle"}, {"level", "0"}, {"character", "pilvo"}},
       "Argumen level untuk perintah native_companion_update harus berupa angka"},
      {"companion", "native_install_update", json::object(),
       "Argumen expectedVersion untuk perintah native_install_update tidak ada"},
      {"main", "native_platform", json::array(), "Argumen perintah native_platform harus berupa objek"},
      {"main", "native_minimize", nullptr, "Argumen perintah native_minimize harus berupa objek"},
  };
  for (const auto& [caller, command, arguments, text] : table) {
    EXPECT_EQ(call(caller, command, arguments), "rejected: " + text) << command << " " << arguments.dump();
  }
  // No refused call reaches main.
  EXPECT_TRUE(operations("main").empty());
}

// 100000.0 has no fractional part, so it counts as 100000 iterations and the PIN still verifies.
TEST_F(NativeCommandsTest, AWholeNumberWrittenAsAFractionIsTheSameIterationCount) {
  auto arguments = pinArguments();
  arguments["iterations"] = 100000.0;
  EXPECT_EQ(call("main", "native_verify_pin", arguments), "true");
}

// failWith makes every recorded window operation throw ShellError, and the bridge rejects with the
// same text.
TEST_F(NativeCommandsTest, AFailedWindowOperationAnswersTheShellsOwnText) {
  shell_.window("companion").failWith = "Jendela tidak dapat diperkecil";
  for (const char* command : {"native_minimize", "native_toggle_maximize", "native_close", "native_start_dragging"}) {
    EXPECT_EQ(call("companion", command), "rejected: Jendela tidak dapat diperkecil") << command;
  }
  shell_.window("main").failWith = "Layar penuh ditolak";
  EXPECT_EQ(call("main", "native_toggle_fullscreen"), "rejected: Layar penuh ditolak");
}

TEST_F(NativeCommandsTest, UnknownCommandsAndVanishedCallersAreRefused) {
  EXPECT_EQ(call("main", "native_shutdown"), "rejected: Perintah tidak dikenal: native_shutdown");
  // remove() destroys the window as if it had been closed, so a later call naming it is refused.
  shell_.remove("companion");
  EXPECT_EQ(call("companion", "native_platform"), "rejected: Jendela pemanggil sudah ditutup");
}

// The first answer wins and later ones are ignored. A reply dropped unanswered rejects with a
// fixed text. A moved-from reply stays silent, so its block delivers only one rejection, for three
// deliveries in all.
TEST(Reply, AnswersOnceAndRejectsWhenDroppedUnanswered) {
  std::vector<std::string> delivered;
  const auto record = [&delivered](shell::CommandOutcome outcome) {
    if (const auto* rejected = std::get_if<shell::Rejected>(&outcome)) {
      delivered.push_back("rejected: " + rejected->text);
    } else {
      delivered.push_back(std::get<shell::Resolved>(outcome).value.dump());
    }
  };
  {
    shell::Reply reply(record);
    reply.resolve(1);
    reply.reject("later");
    reply.resolve(2);
  }
  { shell::Reply dropped(record); }
  {
    shell::Reply first(record);
    shell::Reply second(std::move(first));  // the moved-from reply no longer answers
  }
  EXPECT_EQ(delivered, (std::vector<std::string>{"1", "rejected: Perintah berhenti tanpa jawaban",
                                                 "rejected: Perintah berhenti tanpa jawaban"}));
}

}  // namespace
}  // namespace pilvo
