#pragma once

#include "desktop/native_commands.hpp"
#include "shell/shell.hpp"

#include <string>
#include <vector>

namespace pilvo {

// The hooks of the desktop program, in the order they are registered:
// single-instance activation, the command handler, the page-load cache
// reset, the main-window close rule and the set-up step.
shell::ShellHooks desktopHooks(NativeCommands& commands);

// `pilvo` without a subcommand: builds the configuration on a helper thread
// with an 8 MiB stack, then runs the shell until it exits. Returns the exit
// code; usage errors give 2, a failure to start or run is reported on
// standard error as "Pilvo tidak dapat dijalankan: <reason>" and gives 1.
int runDesktopProgram(const std::vector<std::string>& arguments);

}  // namespace pilvo
