/*
 * Dispatches page commands by name through a table that the constructor fills from four command
 * groups. handle looks up the command, finds the calling window, wraps the arguments and runs the
 * command. Any exception it throws becomes a rejection.
 */
#include "desktop/native_commands.hpp"

#include "shell/shell_error.hpp"

#include <glib.h>

namespace pilvo {

void requireCaller(const shell::Window& caller, const char* label) {
  if (caller.label() != label) throw CommandRejection(kWindowNotAllowed);
}

NativeCommands::NativeCommands() {
  addWindowCommands(table_);
  addPinCommand(table_);
  addCompanionCommands(table_);
  addUpdateCommand(table_);
}

void NativeCommands::handle(shell::Shell& shell, const shell::CommandCall& call, shell::Reply reply) {
  const auto command = table_.find(call.command);
  // An unknown name is rejected, with the name appended, before the caller is looked up.
  if (command == table_.end()) {
    reply.reject("Perintah tidak dikenal: " + call.command);
    return;
  }
  shell::Window* caller = shell.findWindow(call.windowLabel);
  // A window closed between the call and its dispatch gets kCallerGone.
  if (!caller) {
    reply.reject(kCallerGone);
    return;
  }
  try {
    // Wrapping the arguments inside the try turns an argument value that is not an object into a
    // rejection.
    const CommandArguments arguments(call.command, call.arguments);
    CommandContext context{shell, *caller, arguments, reply, worker_};
    command->second(context);
  } catch (const ArgumentError& error) {
    reply.reject(error.what());
  } catch (const CommandRejection& error) {
    reply.reject(error.what());
  } catch (const shell::ShellError& error) {
    reply.reject(error.what());  // the shell's own text, unchanged
  } catch (const std::exception& error) {
    g_warning("perintah %s gagal: %s", call.command.c_str(), error.what());
    reply.reject(error.what());
  }
}

}  // namespace pilvo
