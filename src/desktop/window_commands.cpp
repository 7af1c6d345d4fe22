/*
 * Registers the window commands. Each one acts on the window that sent it and then resolves the
 * reply. Only the fullscreen toggle requires the main window; the others accept any calling
 * window.
 */
#include "build_info.hpp"
#include "desktop/identity.hpp"
#include "desktop/native_commands.hpp"
#include "shell/platform.hpp"

namespace pilvo {

void addWindowCommands(CommandTable& table) {
  table["native_platform"] = [](CommandContext& c) { c.reply.resolve(shell::kPlatformName); };
  table["native_app_version"] = [](CommandContext& c) { c.reply.resolve(kVersion); };
  table["native_minimize"] = [](CommandContext& c) {
    c.caller.minimize();
    c.reply.resolve(nullptr);
  };
  table["native_toggle_maximize"] = [](CommandContext& c) {
    // The toggle reads the window's current state each time, so repeated calls alternate.
    if (c.caller.isMaximized()) {
      c.caller.unmaximize();
    } else {
      c.caller.maximize();
    }
    c.reply.resolve(nullptr);
  };
  table["native_toggle_fullscreen"] = [](CommandContext& c) {
    requireCaller(c.caller, kMainWindow);
    // The new state is computed once and sent back. A window that was not fullscreen becomes
    // fullscreen and the page gets true.
    const bool fullscreen = !c.caller.isFullscreen();
    c.caller.setFullscreen(fullscreen);
    c.reply.resolve(fullscreen);
  };
  table["native_close"] = [](CommandContext& c) {
    // The close request is queued, so the answer still reaches the page.
    c.caller.requestClose();
    c.reply.resolve(nullptr);
  };
  table["native_start_dragging"] = [](CommandContext& c) {
    c.caller.startDragging();
    c.reply.resolve(nullptr);
  };
}

}  // namespace pilvo
