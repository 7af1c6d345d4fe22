#pragma once

#include "desktop/background_worker.hpp"
#include "desktop/command_arguments.hpp"
#include "shell/shell.hpp"

#include <functional>
#include <map>
#include <stdexcept>
#include <string>

namespace pilvo {

inline constexpr const char* kWindowNotAllowed = "Jendela tidak diizinkan";
inline constexpr const char* kInvalidPinData = "Data PIN tidak valid";
inline constexpr const char* kCallerGone = "Jendela pemanggil sudah ditutup";
inline constexpr const char* kNotYetAvailable = "Belum tersedia di versi ini";

// A command's refusal, carrying the exact text the page receives.
class CommandRejection : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CommandContext {
  shell::Shell& shell;
  shell::Window& caller;  // the window whose page invoked the command
  const CommandArguments& arguments;
  shell::Reply& reply;
  BackgroundWorker& worker;
};

using NativeCommand = std::function<void(CommandContext&)>;
using CommandTable = std::map<std::string, NativeCommand, std::less<>>;

// Throws CommandRejection(kWindowNotAllowed) unless the caller is that window.
void requireCaller(const shell::Window& caller, const char* label);

void addWindowCommands(CommandTable& table);
void addPinCommand(CommandTable& table);
void addCompanionCommands(CommandTable& table);
void addUpdateCommand(CommandTable& table);

// Dispatches page commands by name. Each command reads its arguments first
// (a bad one is the bridge's error), then checks the calling window, then
// acts; a refusal or a failed window operation becomes the rejection text.
class NativeCommands {
 public:
  NativeCommands();
  void handle(shell::Shell& shell, const shell::CommandCall& call, shell::Reply reply);

 private:
  CommandTable table_;
  BackgroundWorker worker_;
};

}  // namespace pilvo
