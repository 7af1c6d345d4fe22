#include "shell/gtk/gtk_shell.hpp"

#include "shell/gtk/document_scheme.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/shell_error.hpp"

#include <glib-unix.h>

#include <csignal>
#include <filesystem>
#include <utility>

namespace pilvo::shell::gtk {
namespace {

constexpr const char* kNoCommands = "Perintah tidak dikenal";

// The pages' stored data (IndexedDB, local storage, caches) belongs to the
// user, under the application's own folders.
GRef<WebKitWebContext> makeContext(const std::string& identifier) {
  const auto data = std::filesystem::path(g_get_user_data_dir()) / identifier / "webview";
  const auto cache = std::filesystem::path(g_get_user_cache_dir()) / identifier / "webview";
  auto manager = GRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  auto context = GRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  // Documents come from memory; a large resource cache would only cost memory.
  webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

Monitor physicalMonitor(GdkMonitor* monitor) {
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  return Monitor{{std::int64_t{area.x} * scale, std::int64_t{area.y} * scale},
                 {std::int64_t{area.width} * scale, std::int64_t{area.height} * scale},
                 static_cast<double>(scale)};
}

}  // namespace

GtkShell::GtkShell(const ShellConfiguration& configuration, ShellHooks hooks, SingleInstance instance)
    : configuration_(configuration), hooks_(std::move(hooks)), instance_(std::move(instance)) {
  context_ = makeContext(configuration_.identifier);
  registerDocumentScheme(context_.get(), configuration_.scheme, configuration_.documents);
  handOverWatch_ = g_unix_fd_add(instance_.listeningDescriptor(), G_IO_IN, onHandOver, this);
  // Ctrl+C and a session's TERM end the program as closing its last window would.
  for (int signal : {SIGINT, SIGTERM}) signalWatches_.push_back(g_unix_signal_add(signal, onStopSignal, this));
}

GtkShell::~GtkShell() {
  if (handOverWatch_) g_source_remove(handOverWatch_);
  for (guint watch : signalWatches_) g_source_remove(watch);
  windows_.clear();
}

int GtkShell::run() {
  for (const auto& options : configuration_.windows) createWindow(options);
  if (hooks_.setup) hooks_.setup(*this);
  if (!exitRequested_ && !windows_.empty()) {
    running_ = true;
    gtk_main();
    running_ = false;
  }
  if (failure_) std::rethrow_exception(failure_);
  return exitCode_;
}

Window* GtkShell::findWindow(std::string_view label) {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

Window& GtkShell::createWindow(const WindowOptions& options) {
  if (options.label.empty()) throw ShellError("Label jendela kosong");
  if (windows_.count(options.label)) throw ShellError("Jendela " + options.label + " sudah ada");
  auto window = std::make_unique<WebWindow>(*this, context_.get(), options,
                                            documentAddress(configuration_.scheme, options.document), configuration_);
  auto& created = *window;
  windows_.emplace(options.label, std::move(window));
  return created;
}

std::optional<Monitor> GtkShell::primaryMonitor() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor) return std::nullopt;
  return physicalMonitor(monitor);
}

void GtkShell::post(std::function<void()> task) {
  postToMainLoop([this, task = std::move(task)] {
    try {
      task();
    } catch (...) {
      fail(std::current_exception());
    }
  });
}

void GtkShell::exit(int code) {
  exitCode_ = code;
  exitRequested_ = true;
  if (running_) gtk_main_quit();
}

void GtkShell::fail(std::exception_ptr error) {
  if (!failure_) failure_ = std::move(error);
  exit(1);
}

void GtkShell::dispatchCommand(const CommandCall& call, Reply reply) {
  if (!hooks_.command) {
    reply.reject(kNoCommands);
    return;
  }
  try {
    hooks_.command(*this, call, std::move(reply));
  } catch (const std::exception& error) {
    // The handler answers its own failures; one that escapes is a defect,
    // reported here while the page gets the unanswered-command rejection.
    g_warning("perintah %s: %s", call.command.c_str(), error.what());
  }
}

void GtkShell::pageLoaded(WebWindow& window, const std::string& url) {
  g_debug("page loaded in %s: %s", window.label().c_str(), url.c_str());
  if (!hooks_.pageLoaded) return;
  try {
    hooks_.pageLoaded(*this, window, url);
  } catch (...) {
    fail(std::current_exception());
  }
}

CloseDecision GtkShell::closeRequested(WebWindow& window) {
  if (!hooks_.closeRequested) return CloseDecision::Proceed;
  try {
    return hooks_.closeRequested(*this, window);
  } catch (...) {
    fail(std::current_exception());
    return CloseDecision::Proceed;
  }
}

void GtkShell::windowDestroyed(WebWindow& window) {
  const auto found = windows_.find(window.label());
  if (found == windows_.end() || found->second.get() != &window) return;
  const auto gone = std::move(found->second);
  windows_.erase(found);
  g_debug("window closed: %s", gone->label().c_str());
  if (windows_.empty()) exit(0);  // closing the last window ends the program
}

gboolean GtkShell::onStopSignal(gpointer data) {
  static_cast<GtkShell*>(data)->exit(0);
  return G_SOURCE_CONTINUE;
}

gboolean GtkShell::onHandOver(gint, GIOCondition, gpointer data) {
  auto& self = *static_cast<GtkShell*>(data);
  const auto launch = self.instance_.takeHandOver();
  if (launch) {
    g_debug("second launch handed over");
    if (self.hooks_.secondLaunch) {
      try {
        self.hooks_.secondLaunch(self, *launch);
      } catch (...) {
        self.fail(std::current_exception());
      }
    }
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace pilvo::shell::gtk
