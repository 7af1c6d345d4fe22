/*
 * Sets up the GTK shell around one web context with per-user data and cache folders, the custom
 * scheme registered on that context, and loop watches for the single-instance hand-over descriptor
 * and for SIGINT and SIGTERM. Windows come from createWindowImpl, where the first live view
 * becomes the process peer that later views relate to. The loop is gtk_main, and posted tasks
 * reach it through runTask.
 */
#include "shell/gtk/gtk_shell.hpp"

#include "shell/gtk/document_scheme.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/gtk/monitor.hpp"
#include "shell/gtk/web_window.hpp"
#include "shell/page_bridge.hpp"

#include <glib-unix.h>

#include <csignal>
#include <filesystem>
#include <utility>

namespace pilvo::shell::gtk {
namespace {

// The pages' stored data (IndexedDB, local storage, caches) belongs to the
// user, under the application's own folders.
GRef<WebKitWebContext> makeContext(const std::string& identifier) {
  // An identifier "app" puts stored data in the user data folder under app/webview, and the cache
  // in the same place under the user cache folder.
  const auto data = std::filesystem::path(g_get_user_data_dir()) / identifier / "webview";
  const auto cache = std::filesystem::path(g_get_user_cache_dir()) / identifier / "webview";
  auto manager = GRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  auto context = GRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  // Documents come from memory; a large resource cache would only cost memory.
  webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

}  // namespace

GtkShell::GtkShell(const ShellConfiguration& configuration, ShellHooks hooks, SingleInstance instance)
    : ShellCore(configuration, std::move(hooks)),
      instance_(std::move(instance)),
      bridgeScript_(pageBridgeScript(kBridgeChannel)) {
  context_ = makeContext(configuration.identifier);
  registerDocumentScheme(context_.get(), configuration.scheme, configuration.schemeHandler);
  // The watch stays installed because onHandOver returns G_SOURCE_CONTINUE, so every later launch
  // that writes to the descriptor is handled.
  handOverWatch_ = g_unix_fd_add(instance_.listeningDescriptor(), G_IO_IN, onHandOver, this);
  // Ctrl+C and a session's TERM end the program as closing its last window would.
  for (int signal : {SIGINT, SIGTERM}) signalWatches_.push_back(g_unix_signal_add(signal, onStopSignal, this));
}

GtkShell::~GtkShell() {
  // The watches go first, because their callbacks hold this shell and must not run while it is
  // torn down.
  if (handOverWatch_) g_source_remove(handOverWatch_);
  for (guint watch : signalWatches_) g_source_remove(watch);
  destroyWindows();
  // Only a still-live peer needs its weak pointer removed; if its view was finalized, GLib has
  // already set processPeer_ to null.
  if (processPeer_) g_object_remove_weak_pointer(G_OBJECT(processPeer_), reinterpret_cast<gpointer*>(&processPeer_));
}

std::unique_ptr<Window> GtkShell::createWindowImpl(const WindowOptions& options, const std::string& address) {
  auto window = std::make_unique<WebWindow>(*this, context_.get(), processPeer_, options, address);
  // Only the first window, or the first one after the peer's view is finalized, becomes the peer.
  if (!processPeer_) {
    processPeer_ = window->webView();
    g_object_add_weak_pointer(G_OBJECT(processPeer_), reinterpret_cast<gpointer*>(&processPeer_));
  }
  return window;
}

void GtkShell::runLoopImpl() { gtk_main(); }

void GtkShell::quitLoopImpl() { gtk_main_quit(); }

std::optional<Monitor> GtkShell::primaryMonitor() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor) return std::nullopt;
  return physicalMonitor(monitor);
}

void GtkShell::post(std::function<void()> task) {
  postToMainLoop([this, task = std::move(task)] { runTask(task); });
}

gboolean GtkShell::onStopSignal(gpointer data) {
  static_cast<GtkShell*>(data)->exit(0);
  // Keeping the source means a second signal calls exit again.
  return G_SOURCE_CONTINUE;
}

gboolean GtkShell::onHandOver(gint, GIOCondition, gpointer data) {
  auto& self = *static_cast<GtkShell*>(data);
  // A wake-up that yields no hand-over does nothing.
  if (const auto launch = self.instance_.takeHandOver()) self.secondLaunch(*launch);
  return G_SOURCE_CONTINUE;
}

}  // namespace pilvo::shell::gtk
