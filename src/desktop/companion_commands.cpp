#include "desktop/identity.hpp"
#include "desktop/native_commands.hpp"

namespace pilvo {

// The relay between the companion and the main window arrives with the
// companion window; until then each command reads its arguments and checks
// its caller exactly as it will, and answers that it is not available yet.
void addCompanionCommands(CommandTable& table) {
  table["native_companion_ready"] = [](CommandContext& c) {
    requireCaller(c.caller, kCompanionWindow);
    throw CommandRejection(kNotYetAvailable);
  };
  table["native_companion_action"] = [](CommandContext& c) {
    c.arguments.text("action");
    c.arguments.optionalText("message");
    requireCaller(c.caller, kCompanionWindow);
    throw CommandRejection(kNotYetAvailable);
  };
  table["native_companion_resize"] = [](CommandContext& c) {
    c.arguments.boolean("expanded");
    c.arguments.optionalBoolean("chat");
    requireCaller(c.caller, kCompanionWindow);
    throw CommandRejection(kNotYetAvailable);
  };
  table["native_companion_update"] = [](CommandContext& c) {
    c.arguments.text("state");
    c.arguments.number("level");
    c.arguments.optionalText("message");
    c.arguments.text("character");
    requireCaller(c.caller, kMainWindow);
    throw CommandRejection(kNotYetAvailable);
  };
}

}  // namespace pilvo
