/*
 * Registers the command that checks a PIN typed in the main window. It reads the PIN record from
 * the arguments, requires the main window as caller, and runs `verifyPin` on the worker. A match
 * answers true and a wrong PIN answers false; malformed data or a thrown error rejects the reply.
 */
#include "desktop/identity.hpp"
#include "desktop/native_commands.hpp"
#include "desktop/pin_verifier.hpp"

#include <memory>

namespace pilvo {

void addPinCommand(CommandTable& table) {
  table["native_verify_pin"] = [](CommandContext& c) {
    PinRecord record{c.arguments.text("pin"), c.arguments.text("salt"), c.arguments.text("hash"),
                     c.arguments.unsigned32("iterations")};
    requireCaller(c.caller, kMainWindow);
    // A million PBKDF2 rounds take a noticeable moment; the window keeps
    // painting while they run.
    c.worker.submit([record = std::move(record), reply = std::make_shared<shell::Reply>(std::move(c.reply))] {
      try {
        // Each outcome of the check settles the reply once, so the page never waits on an
        // unanswered call.
        switch (verifyPin(record)) {
          case PinCheck::Match: reply->resolve(true); break;
          case PinCheck::Mismatch: reply->resolve(false); break;
          case PinCheck::InvalidData: reply->reject(kInvalidPinData); break;
        }
      } catch (const std::exception& error) {
        reply->reject(error.what());
      }
    });
  };
}

}  // namespace pilvo
