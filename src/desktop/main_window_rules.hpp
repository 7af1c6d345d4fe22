#pragma once

#include "shell/shell.hpp"

namespace pilvo {

// A later launch handed over: show the main window, then give it the focus.
// Its arguments are not used, and it is not un-minimised.
void showMainWindowOnSecondLaunch(shell::Shell& shell, const shell::Launch& launch);

// While the companion exists, closing the main window only hides it; without
// the companion the close proceeds (and the last window ends the program).
shell::CloseDecision mainWindowCloseRule(shell::Shell& shell, shell::Window& window);

}  // namespace pilvo
