#pragma once

#include <functional>

namespace pilvo::shell::gtk {

// Runs the task on the thread that runs the default GLib main context (the
// shell's event loop); at once when called from that thread inside the loop.
void postToMainLoop(std::function<void()> task);

}  // namespace pilvo::shell::gtk
