#pragma once

#include "shell/shell.hpp"

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pilvo::shell {

// What every backend shares: the windows by label, the hooks and the rules
// for running them (which page loads reach the page-load hook, what a hook's
// exception does, that closing the last window ends the program). A backend
// adds the event loop and its windows through the *Impl methods and calls the
// notifications below from its loop.
class ShellCore : public Shell {
 public:
  ShellCore(const ShellConfiguration& configuration, ShellHooks hooks);
  ~ShellCore() override;

  // Creates the configured windows, runs the set-up hook, then the loop
  // until exit() or the last window closes. Rethrows an exception a hook
  // raised.
  int run();

  Window* findWindow(std::string_view label) override;
  Window& createWindow(const WindowOptions& options) override;
  void exit(int code) override;

  const ShellConfiguration& configuration() const { return configuration_; }
  bool exitRequested() const { return exitRequested_; }
  int exitCode() const { return exitCode_; }

  // --- Notifications from the backend, on the event loop -------------------
  // A message the window's page posted over the bridge's channel (nullopt
  // when it was not text). `answer` takes, from any thread, the text the
  // page's bridge turns into the result or the rejection.
  void commandMessage(Window& window, std::optional<std::string_view> message,
                      std::function<void(std::string)> answer);
  void dispatchCommand(const CommandCall& call, Reply reply);
  // A page finished loading; only the shell's own documents reach the hook.
  void pageLoaded(Window& window, const std::string& url);
  CloseDecision closeRequested(Window& window);
  // The window is gone; its object is deleted here.
  void windowDestroyed(Window& window);
  void secondLaunch(const Launch& launch);
  // Runs a posted task; its exception ends the program as a fatal error.
  void runTask(const std::function<void()>& task);

 protected:
  virtual std::unique_ptr<Window> createWindowImpl(const WindowOptions& options, const std::string& address) = 0;
  virtual void runLoopImpl() = 0;
  virtual void quitLoopImpl() = 0;
  // Backends call this first in their destructor, while the parts their
  // windows use still exist.
  void destroyWindows();

 private:
  // Ends the loop with a hook's exception, to be rethrown by run().
  void fail(std::exception_ptr error);

  ShellConfiguration configuration_;
  ShellHooks hooks_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  std::exception_ptr failure_;
  int exitCode_ = 0;
  bool running_ = false;
  bool exitRequested_ = false;
};

}  // namespace pilvo::shell
