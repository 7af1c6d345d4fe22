/*
 * Registers four page commands that drive the companion window and relay messages between it and
 * the main window. Each handler reads its arguments before requireCaller checks the calling
 * window, so a bad argument is reported ahead of a wrong window. It then acts through the shell
 * and resolves the reply with null. The companion's own commands show it, resize it and forward
 * its actions to the main window as kCompanionActionEvent. The main window's update is cleaned by
 * companionUpdate and emitted to the companion if one exists.
 */
#include "core/utf8.hpp"
#include "desktop/companion_window.hpp"
#include "desktop/identity.hpp"
#include "desktop/native_commands.hpp"

#include <glib.h>

namespace pilvo {
namespace {

constexpr const char* kUnknownAction = "Tindakan tidak dikenal";
constexpr const char* kMainNotReady = "Jendela utama belum siap";
constexpr const char* kEmptyMessage = "Pesan belum diisi";

// Brings the main window back from wherever it is: minimised, hidden or behind.
shell::Window& bringMainForward(shell::Shell& shell) {
  shell::Window* main = shell.findWindow(kMainWindow);
  if (!main) throw CommandRejection(kMainNotReady);
  main->unminimize();
  main->show();
  main->setFocus();
  return *main;
}

}  // namespace

void addCompanionCommands(CommandTable& table) {
  // The companion is created hidden, so it appears only once its page calls this.
  table["native_companion_ready"] = [](CommandContext& c) {
    requireCaller(c.caller, kCompanionWindow);
    c.caller.show();
    g_debug("companion shown");
    c.reply.resolve(nullptr);
  };
  table["native_companion_action"] = [](CommandContext& c) {
    const auto action = c.arguments.text("action");
    const auto message = c.arguments.optionalText("message");
    requireCaller(c.caller, kCompanionWindow);
    // Exit resolves the reply before asking the shell to end, so the page gets its answer first.
    if (action == "exit") {
      c.reply.resolve(nullptr);
      c.shell.exit(0);
      return;
    }
    // Any other action is refused before the main window is touched; "open" only brings the window
    // forward and emits nothing.
    if (action != "open" && action != "chat" && action != "voice") throw CommandRejection(kUnknownAction);
    auto& main = bringMainForward(c.shell);
    if (action == "voice") {
      main.emit(kCompanionActionEvent, "voice");
    } else if (action == "chat") {
      // The message is trimmed, then cut to at most kCompanionChatCharacters (500) characters;
      // absent, null or blank text ends up empty and is refused.
      const auto text = firstCharacters(trimWhiteSpace(message.value_or("")), kCompanionChatCharacters);
      if (text.empty()) throw CommandRejection(kEmptyMessage);
      main.emit(kCompanionActionEvent, {{"action", "chat"}, {"message", text}});
    }
    c.reply.resolve(nullptr);
  };
  table["native_companion_resize"] = [](CommandContext& c) {
    const bool expanded = c.arguments.boolean("expanded");
    // An absent or null chat flag counts as false, so expanded alone gives the 300 × 250 bubble.
    const bool chat = c.arguments.optionalBoolean("chat").value_or(false);
    requireCaller(c.caller, kCompanionWindow);
    resizeKeepingCorner(c.caller, companionSize(expanded, chat));
    c.reply.resolve(nullptr);
  };
  table["native_companion_update"] = [](CommandContext& c) {
    // Unknown states and characters and out-of-range levels are not errors; companionUpdate
    // replaces them with defaults.
    const auto payload = companionUpdate(c.arguments.text("state"), c.arguments.number("level"),
                                         c.arguments.optionalText("message"), c.arguments.text("character"));
    requireCaller(c.caller, kMainWindow);
    // Without a companion the update is dropped, but the call still resolves.
    if (shell::Window* companion = c.shell.findWindow(kCompanionWindow)) {
      companion->emit(kCompanionUpdateEvent, payload);
    }
    c.reply.resolve(nullptr);
  };
}

}  // namespace pilvo
