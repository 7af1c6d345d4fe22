#pragma once

#include "shell/command.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace pilvo::shell::gtk {

// The name of the script message handler the page posts commands to.
inline constexpr const char* kBridgeHandlerName = "pilvo";

// Injected at document start into every top-level page: defines the global
// object __PILVO_SHELL__ with invoke(command, args) and listen(event, handler).
const std::string& pageBridgeScript();

// A command message as the page posts it: {"command": ..., "args": {...}}.
// nullopt when it is not one.
std::optional<CommandCall> parseCommandMessage(std::string_view message, const std::string& windowLabel);

// The text the page's invoke() turns back into a result or a rejection.
std::string encodeOutcome(const CommandOutcome& outcome);

// A script that hands one event to the page's listeners.
std::string eventDeliveryScript(const std::string& event, const nlohmann::json& payload);

}  // namespace pilvo::shell::gtk
