#pragma once

#include "shell/command.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace pilvo::shell {

// The script a backend injects at document start into every top-level page:
// it defines the global object __PILVO_SHELL__ with invoke(command, args) and
// listen(event, handler). `channel` is the backend's one contribution, a
// script expression evaluated before any page script runs: a function that
// posts a command message (text) to the host and returns a promise of the
// answer (text), or a false value where the web view offers no channel (the
// page then gets no global).
std::string pageBridgeScript(std::string_view channel);

// A command message as the page posts it: {"command": ..., "args": {...}}.
// nullopt when it is not one.
std::optional<CommandCall> parseCommandMessage(std::string_view message, const std::string& windowLabel);

// The text the page's invoke() turns back into a result or a rejection.
std::string encodeOutcome(const CommandOutcome& outcome);

// A script that hands one event to the page's listeners.
std::string eventDeliveryScript(const std::string& event, const nlohmann::json& payload);

}  // namespace pilvo::shell
