#pragma once

#include "shell/command.hpp"
#include "shell/geometry.hpp"
#include "shell/scheme.hpp"
#include "shell/window.hpp"
#include "shell/window_options.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pilvo::shell {

// The running shell as the program sees it. Everything but post() is called
// on the event loop thread (hooks and command handlers run there).
class Shell {
 public:
  virtual ~Shell() = default;

  virtual Window* findWindow(std::string_view label) = 0;
  virtual Window& createWindow(const WindowOptions& options) = 0;
  virtual std::optional<Monitor> primaryMonitor() const = 0;
  // Runs a task on the event loop; safe from any thread.
  virtual void post(std::function<void()> task) = 0;
  // Ends the event loop; runShell then returns the code.
  virtual void exit(int code) = 0;
};

// --- Start-up ---------------------------------------------------------------

// What a second launch hands over to the running instance.
struct Launch {
  std::vector<std::string> arguments;
  std::string workingDirectory;
};

enum class CloseDecision { Proceed, Cancel };

struct ShellHooks {
  // Runs in the first instance when another launch hands over to it.
  std::function<void(Shell&, const Launch&)> secondLaunch;
  std::function<void(Shell&, const CommandCall&, Reply)> command;
  // A page of the window finished loading.
  std::function<void(Shell&, Window&, const std::string& url)> pageLoaded;
  // A window was asked to close, by the system or by requestClose().
  std::function<CloseDecision(Shell&, Window&)> closeRequested;
  // Runs once the shell is ready and its configured windows exist; an
  // exception ends the program as a fatal error.
  std::function<void(Shell&)> setup;
};

struct ShellConfiguration {
  // Reverse-domain identifier: names the single-instance objects and the
  // folder of the pages' stored data.
  std::string identifier;
  // The custom scheme that serves the documents (and whatever else the
  // handler answers); pages load from "<scheme>://localhost/<document>".
  std::string scheme;
  SchemeHandler schemeHandler;
  std::vector<WindowOptions> windows;  // created at start, in this order
  bool consoleToStandardOutput = false;  // page console messages, for development
  // Compositing pages on the GPU. Off, pages are drawn on the CPU: measured
  // without a GPU driver, that saves about 100 MB per page process and part
  // of the start-up (bench/desktop.mjs).
  bool gpuCompositing = false;
};

// Implemented by the platform backend. Returns the exit code; 0 at once when
// another instance is running and took over the launch. Throws on a failure
// to start or an exception from a hook.
int runShell(const ShellConfiguration& configuration, ShellHooks hooks, const Launch& launch);

}  // namespace pilvo::shell
