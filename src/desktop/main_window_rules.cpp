#include "desktop/main_window_rules.hpp"

#include "desktop/identity.hpp"
#include "shell/shell_error.hpp"

#include <glib.h>

namespace pilvo {

void showMainWindowOnSecondLaunch(shell::Shell& shell, const shell::Launch&) {
  shell::Window* main = shell.findWindow(kMainWindow);
  if (!main) return;
  // A failure here must not end the running program; the user can still
  // reach the window themselves.
  try {
    main->show();
  } catch (const shell::ShellError& error) {
    g_debug("show main: %s", error.what());
  }
  try {
    main->setFocus();
  } catch (const shell::ShellError& error) {
    g_debug("focus main: %s", error.what());
  }
}

shell::CloseDecision mainWindowCloseRule(shell::Shell& shell, shell::Window& window) {
  if (window.label() != kMainWindow || !shell.findWindow(kCompanionWindow)) return shell::CloseDecision::Proceed;
  window.hide();
  return shell::CloseDecision::Cancel;
}

}  // namespace pilvo
