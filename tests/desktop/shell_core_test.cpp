// The rules every backend shares, against windows that only record: which
// page loads reach the hook, what a hook's failure does, when the program
// ends, and the windows' labels and addresses.
#include "fake_shell.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace pilvo {
namespace {

using testing::FakeShell;

// Only URLs with the pilvo scheme and the host localhost reach the hook; about:blank, https,
// another host, a blob URL and a bare "pilvo:" are skipped.
TEST(ShellCore, OnlyTheShellsOwnDocumentsReachThePageLoadHook) {
  std::vector<std::string> seen;
  shell::ShellHooks hooks;
  hooks.pageLoaded = [&seen](shell::Shell&, shell::Window& window, const std::string& url) {
    seen.push_back(window.label() + " " + url);
  };
  FakeShell shell(std::move(hooks));
  auto& main = shell.add("main");
  for (const char* url : {"pilvo://localhost/index.html", "about:blank", "https://pilvo.app/", "pilvo://lain/index.html",
                          "blob:pilvo://localhost/1", "pilvo://localhost/companion.html", "pilvo:"}) {
    shell.pageLoaded(main, url);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"main pilvo://localhost/index.html", "main pilvo://localhost/companion.html"}));
  // Although both localhost pages reached the hook, `addresses` must hold only the first.
  EXPECT_EQ(shell.addresses, std::vector<std::string>{"pilvo://localhost/index.html"});
}

TEST(ShellCore, AFailingHookEndsTheProgramWithItsErrorWhileCommandsOnlyFailTheirCall) {
  // The parameters are generic so one lambda fits every hook; the declared CloseDecision return
  // lets it also stand for closeRequested, though it always throws.
  const auto fail = [](auto&&...) -> shell::CloseDecision { throw std::runtime_error("kait gagal"); };
  const struct {
    const char* what;
    std::function<void(shell::ShellHooks&)> install;
    std::function<void(FakeShell&)> trigger;
  } cases[] = {
      {"page load", [&](auto& hooks) { hooks.pageLoaded = fail; },
       [](FakeShell& shell) { shell.pageLoaded(shell.window("main"), "pilvo://localhost/index.html"); }},
      {"close", [&](auto& hooks) { hooks.closeRequested = fail; },
       [](FakeShell& shell) {
         // A throwing close hook still lets the window close.
         EXPECT_EQ(shell.closeRequested(shell.window("main")), shell::CloseDecision::Proceed);
       }},
      {"second launch", [&](auto& hooks) { hooks.secondLaunch = fail; },
       [](FakeShell& shell) { shell.secondLaunch({}); }},
      {"posted task", [](auto&) {}, [&](FakeShell& shell) { shell.post([&] { fail(); }); }},
  };
  // For every hook, a throw asks at once for exit code 1, and run() later rethrows the same
  // exception, so its message survives.
  for (const auto& test : cases) {
    shell::ShellHooks hooks;
    test.install(hooks);
    FakeShell shell(std::move(hooks));
    shell.add("main");
    test.trigger(shell);
    EXPECT_TRUE(shell.exitRequested()) << test.what;
    EXPECT_EQ(shell.exitCode(), 1) << test.what;
    try {
      shell.run();
      ADD_FAILURE() << test.what << ": run() must rethrow";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "kait gagal") << test.what;
    }
  }

  shell::ShellHooks hooks;
  // A throwing command hook fails only its own call: the reply is rejected with kUnansweredCommand
  // and no exit is requested.
  hooks.command = [](shell::Shell&, const shell::CommandCall&, shell::Reply) { throw std::runtime_error("cacat"); };
  FakeShell shell(std::move(hooks));
  std::string answer;
  shell.dispatchCommand({"native_platform", {}, "main"}, shell::Reply([&answer](shell::CommandOutcome outcome) {
                          answer = std::get<shell::Rejected>(outcome).text;
                        }));
  EXPECT_EQ(answer, shell::kUnansweredCommand);
  EXPECT_FALSE(shell.exitRequested());

  // With no command hook, each command is rejected with "Perintah tidak dikenal".
  FakeShell bare;
  bare.dispatchCommand({"native_platform", {}, "main"}, shell::Reply([&answer](shell::CommandOutcome outcome) {
                         answer = std::get<shell::Rejected>(outcome).text;
                       }));
  EXPECT_EQ(answer, "Perintah tidak dikenal");
}

TEST(ShellCore, ABridgeMessageBecomesACommandOfTheWindowThatPostedIt) {
  std::vector<std::string> calls;
  shell::ShellHooks hooks;
  hooks.command = [&calls](shell::Shell&, const shell::CommandCall& call, shell::Reply reply) {
    calls.push_back(call.windowLabel + " " + call.command);
    reply.resolve(call.arguments);
  };
  FakeShell shell(std::move(hooks));
  auto& companion = shell.add("companion");
  // The first message names "main", yet the call is tagged "companion"; nullopt stands for a
  // message that is not text, and invalid messages get the error without reaching the hook, so
  // `calls` ends with one entry.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {R"({"command":"native_platform","args":{"a":1},"windowLabel":"main"})", R"({"value":{"a":1}})"},
      {std::nullopt, R"({"error":"Pesan perintah tidak valid"})"},
      {"bukan perintah", R"({"error":"Pesan perintah tidak valid"})"},
  };
  for (const auto& [message, expected] : cases) {
    std::string answer;
    shell.commandMessage(companion, message, [&answer](std::string text) { answer = std::move(text); });
    EXPECT_EQ(answer, expected) << message.value_or("(not text)");
  }
  EXPECT_EQ(calls, std::vector<std::string>{"companion native_platform"});
}

// Removing a window other than the last leaves the program running; removing the last requests
// exit with code 0.
TEST(ShellCore, ClosingTheLastWindowEndsTheProgram) {
  FakeShell shell;
  shell.add("main");
  shell.add("companion");
  shell.remove("companion");
  EXPECT_FALSE(shell.exitRequested());
  EXPECT_EQ(shell.findWindow("companion"), nullptr);
  shell.remove("main");
  EXPECT_TRUE(shell.exitRequested());
  EXPECT_EQ(shell.exitCode(), 0);
}

// createWindow throws ShellError with these messages for an empty label and for a label already in
// use.
TEST(ShellCore, RefusesAWindowWithoutALabelOrWithOneInUse) {
  FakeShell shell;
  shell.add("main");
  const std::pair<const char*, const char*> cases[] = {{"", "Label jendela kosong"},
                                                       {"main", "Jendela main sudah ada"}};
  for (const auto& [label, message] : cases) {
    shell::WindowOptions options;
    options.label = label;
    try {
      shell.createWindow(options);
      ADD_FAILURE() << label;
    } catch (const shell::ShellError& error) {
      EXPECT_STREQ(error.what(), message);
    }
  }
}

}  // namespace
}  // namespace pilvo
