/*
 * Entry point of the desktop program: it parses options, builds the configuration on a large-stack
 * thread, then runs the shell. The shell's hooks dispatch commands, reset caches on page load,
 * apply the main-window close rule and create the companion once the shell is ready. The
 * NativeCommands object lives on runDesktopProgram's stack for the whole run, because the command
 * hook captures it by reference.
 */
#include "desktop/desktop_program.hpp"

#include "desktop/cache_reset.hpp"
#include "desktop/companion_window.hpp"
#include "desktop/configuration.hpp"
#include "desktop/desktop_options.hpp"
#include "desktop/large_stack.hpp"
#include "desktop/main_window_rules.hpp"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace pilvo {
namespace {

// Runs once the shell is ready; an error here is fatal. The update facility
// is registered here too when it arrives.
void setUp(shell::Shell& shell) { createCompanionWindow(shell); }

}  // namespace

shell::ShellHooks desktopHooks(NativeCommands& commands) {
  shell::ShellHooks hooks;
  hooks.secondLaunch = showMainWindowOnSecondLaunch;
  hooks.command = [&commands](shell::Shell& shell, const shell::CommandCall& call, shell::Reply reply) {
    commands.handle(shell, call, std::move(reply));
  };
  hooks.pageLoaded = [](shell::Shell&, shell::Window& window, const std::string&) { resetCachesOnLoad(window); };
  hooks.closeRequested = mainWindowCloseRule;
  hooks.setup = setUp;
  return hooks;
}

int runDesktopProgram(const std::vector<std::string>& arguments) {
  DesktopOptions options;
  try {
    // The result of getenv is passed on as is; a null pointer means the variable is unset.
    options = parseDesktopOptions(arguments, [](const char* name) { return std::getenv(name); });
  } catch (const std::invalid_argument& error) {
    std::cerr << "pilvo: " << error.what() << "\n\n" << desktopUsage();
    // Usage errors exit with 2, after printing the message and the usage text.
    return 2;
  }
  try {
    shell::ShellConfiguration configuration;
    // The configuration is assigned on the helper thread, which is joined before the configuration
    // is used here.
    runWithStack(kConfigurationStackBytes, [&] { configuration = builtInConfiguration(options); });
    NativeCommands commands;
    std::error_code ignored;
    // An unreadable working directory is ignored and gives an empty path.
    const shell::Launch launch{arguments, std::filesystem::current_path(ignored).string()};
    return shell::runShell(configuration, desktopHooks(commands), launch);
  } catch (const ThreadStartError& error) {
    std::cerr << error.what() << "\n";
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "Pilvo tidak dapat dijalankan: " << error.what() << "\n";
    return 1;
  }
}

}  // namespace pilvo
