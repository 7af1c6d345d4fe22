/*
 * Tests the main window's rules against FakeShell, whose windows only record. A close request on
 * main hides it and is cancelled while a companion window exists, and proceeds when main is alone.
 * A second launch shows and then focuses main, leaves it minimised and swallows a failing window
 * call.
 */
#include "desktop/main_window_rules.hpp"

#include "fake_shell.hpp"

#include <gtest/gtest.h>

namespace pilvo {
namespace {

using testing::FakeShell;
using Operations = std::vector<std::string>;

TEST(MainWindowCloseRule, HidesMainWhileTheCompanionExistsAndOtherwiseLetsItClose) {
  FakeShell shell;
  auto& main = shell.add("main");
  EXPECT_EQ(mainWindowCloseRule(shell, main), shell::CloseDecision::Proceed);
  EXPECT_TRUE(main.operations.empty());

  auto& companion = shell.add("companion");
  EXPECT_EQ(mainWindowCloseRule(shell, main), shell::CloseDecision::Cancel);
  EXPECT_EQ(main.operations, Operations{"hide"});
  EXPECT_EQ(mainWindowCloseRule(shell, companion), shell::CloseDecision::Proceed);
  EXPECT_TRUE(companion.operations.empty());
}

TEST(SecondLaunch, ShowsThenFocusesMainWithoutUnminimisingIt) {
  FakeShell shell;
  shell.add("companion");
  showMainWindowOnSecondLaunch(shell, {{"--anything"}, "/tmp"});  // no main window: nothing to do

  auto& main = shell.add("main");
  // Main starts hidden and minimised, so the recorded operations show that a second launch calls
  // show but never unminimize.
  main.visible = false;
  main.minimized = true;
  showMainWindowOnSecondLaunch(shell, {});
  EXPECT_EQ(main.operations, (Operations{"show", "focus"}));
  EXPECT_TRUE(main.minimized);
  EXPECT_TRUE(shell.window("companion").operations.empty());
}

TEST(SecondLaunch, IgnoresAFailingShowOrFocus) {
  FakeShell shell;
  auto& main = shell.add("main");
  main.failWith = "tidak bisa";
  EXPECT_NO_THROW(showMainWindowOnSecondLaunch(shell, {}));
  // The shell's text is thrown from show and swallowed, and the failure does not request exit.
  EXPECT_FALSE(shell.exitRequested());
}

}  // namespace
}  // namespace pilvo
