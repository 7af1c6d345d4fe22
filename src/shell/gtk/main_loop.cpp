#include "shell/gtk/main_loop.hpp"

#include <glib.h>

#include <exception>
#include <memory>

namespace pilvo::shell::gtk {

void postToMainLoop(std::function<void()> task) {
  using Task = std::function<void()>;
  auto owned = std::make_unique<Task>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        try {
          (*static_cast<Task*>(data))();
        } catch (const std::exception& error) {
          // Nothing may unwind through GLib's C frames; callers that can fail
          // (GtkShell::post) catch their own errors before this point.
          g_critical("%s", error.what());
        }
        return G_SOURCE_REMOVE;
      },
      owned.release(), [](gpointer data) { std::unique_ptr<Task> task(static_cast<Task*>(data)); });
}

}  // namespace pilvo::shell::gtk
