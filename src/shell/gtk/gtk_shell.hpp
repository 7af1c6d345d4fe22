#pragma once

#include "shell/gtk/gobject_ref.hpp"
#include "shell/gtk/web_window.hpp"
#include "shell/posix/single_instance.hpp"
#include "shell/shell.hpp"

#include <webkit2/webkit2.h>

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pilvo::shell::gtk {

// The shell over GTK 3 and WebKitGTK: the GTK main loop on the calling
// thread, one web context (and so one set of stored page data) for all
// windows, and the single-instance listener on the loop.
class GtkShell final : public Shell {
 public:
  GtkShell(const ShellConfiguration& configuration, ShellHooks hooks, SingleInstance instance);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  // Creates the configured windows, runs the set-up hook and the loop.
  // Rethrows an exception a hook raised.
  int run();

  Window* findWindow(std::string_view label) override;
  Window& createWindow(const WindowOptions& options) override;
  std::optional<Monitor> primaryMonitor() const override;
  void post(std::function<void()> task) override;
  void exit(int code) override;

  // Called by the windows.
  void dispatchCommand(const CommandCall& call, Reply reply);
  void pageLoaded(WebWindow& window, const std::string& url);
  CloseDecision closeRequested(WebWindow& window);
  void windowDestroyed(WebWindow& window);
  const std::string& scheme() const { return configuration_.scheme; }
  bool exitRequested() const { return exitRequested_; }
  int exitCode() const { return exitCode_; }
  // Ends the loop with a hook's exception, to be rethrown by run().
  void fail(std::exception_ptr error);

 private:
  static gboolean onHandOver(gint fd, GIOCondition condition, gpointer self);
  static gboolean onStopSignal(gpointer self);

  ShellConfiguration configuration_;
  ShellHooks hooks_;
  SingleInstance instance_;
  guint handOverWatch_ = 0;
  std::vector<guint> signalWatches_;
  GRef<WebKitWebContext> context_;
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
  std::exception_ptr failure_;
  int exitCode_ = 0;
  bool running_ = false;
  bool exitRequested_ = false;
};

}  // namespace pilvo::shell::gtk
