#pragma once

#include "shell/geometry.hpp"
#include "shell/shell.hpp"
#include "shell/window_options.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace pilvo {

// Host-to-window events of the companion relay.
// payload: { state, level, message (text or null), character } — to the companion
inline constexpr const char* kCompanionUpdateEvent = "pilvo:companion-update";
// payload: "voice", or { action: "chat", message } — to the main window
inline constexpr const char* kCompanionActionEvent = "pilvo:companion-action";

inline constexpr std::size_t kCompanionMessageCharacters = 180;
inline constexpr std::size_t kCompanionChatCharacters = 500;

// The floating companion: undecorated, transparent, without a shadow, not
// resizable, kept above, out of the task bar, created hidden and unfocused.
shell::WindowOptions companionWindowOptions();

// A logical length times the scale, truncated to whole physical pixels
// (saturating at the ends of the range; NaN counts as 0).
std::int64_t scaledPixels(double logical, double scale);

// Where the companion starts: 176 and 236 scaled pixels in from the primary
// monitor's bottom-right corner (its full area).
shell::Position companionPlacement(const shell::Monitor& primary);

// The companion's logical size: the face alone, or the bubble or chat card.
shell::Size companionSize(bool expanded, bool chat);

// Creates the hidden companion and places it on the primary monitor; without
// one it stays where the shell puts it.
void createCompanionWindow(shell::Shell& shell);

// Resizes the companion to `size` keeping its bottom-right corner where it
// is, then keeps it inside its current monitor.
void resizeKeepingCorner(shell::Window& companion, shell::Size size);

// The payload of kCompanionUpdateEvent from what the main window sent.
nlohmann::json companionUpdate(const std::string& state, double level, const std::optional<std::string>& message,
                               const std::string& character);

}  // namespace pilvo
