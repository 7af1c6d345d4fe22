#pragma once

#include "shell/gtk/gobject_ref.hpp"
#include "shell/posix/single_instance.hpp"
#include "shell/shell_core.hpp"

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

namespace pilvo::shell::gtk {

// The shell over GTK 3 and WebKitGTK: the GTK main loop on the calling
// thread, one web context (and so one set of stored page data) and one web
// process for all windows, and the single-instance listener on the loop.
class GtkShell final : public ShellCore {
 public:
  GtkShell(const ShellConfiguration& configuration, ShellHooks hooks, SingleInstance instance);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  std::optional<Monitor> primaryMonitor() const override;
  void post(std::function<void()> task) override;

  // The script every page of the shell gets first.
  const std::string& bridgeScript() const { return bridgeScript_; }

 protected:
  std::unique_ptr<Window> createWindowImpl(const WindowOptions& options, const std::string& address) override;
  void runLoopImpl() override;
  void quitLoopImpl() override;

 private:
  static gboolean onHandOver(gint fd, GIOCondition condition, gpointer self);
  static gboolean onStopSignal(gpointer self);

  SingleInstance instance_;
  std::string bridgeScript_;
  guint handOverWatch_ = 0;
  std::vector<guint> signalWatches_;
  GRef<WebKitWebContext> context_;
  // The view later windows are related to, so that their pages share its web
  // process instead of each starting one; cleared when that view goes away.
  WebKitWebView* processPeer_ = nullptr;
};

}  // namespace pilvo::shell::gtk
