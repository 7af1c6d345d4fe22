#include "desktop/identity.hpp"
#include "desktop/native_commands.hpp"

namespace pilvo {

// Installing an update arrives with the update facility; the command already
// reads its argument and checks its caller as it will.
void addUpdateCommand(CommandTable& table) {
  table["native_install_update"] = [](CommandContext& c) {
    c.arguments.text("expectedVersion");
    requireCaller(c.caller, kMainWindow);
    throw CommandRejection(kNotYetAvailable);
  };
}

}  // namespace pilvo
