/*
 * Builds and places the floating companion, and turns values sent by the page into its update
 * payload. scaledPixels turns logical lengths into physical pixels for two users: the start
 * position on the primary monitor and resizeKeepingCorner. resizeKeepingCorner keeps the window's
 * bottom-right corner in place as the page switches between the face, bubble and chat sizes of
 * companionSize. companionUpdate passes on only known states and characters, and bounds the level
 * and the message.
 */
#include "desktop/companion_window.hpp"

#include "core/utf8.hpp"
#include "desktop/identity.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace pilvo {
namespace {

// Logical insets from the monitor's right and bottom edges; against the 160 face they leave 16 and
// 76 logical pixels of margin.
constexpr std::int64_t kInsetRight = 176;
constexpr std::int64_t kInsetBottom = 236;
// Any state outside this list, including an unknown one, is sent to the companion as idle.
constexpr std::array<const char*, 5> kRelayedStates = {"listening", "thinking", "preparing", "speaking", "error"};

}  // namespace

shell::WindowOptions companionWindowOptions() {
  shell::WindowOptions options;
  options.label = kCompanionWindow;
  options.document = "companion.html";
  options.title = "Pendamping Pilvo";
  options.innerSize = companionSize(false, false);
  options.decorations = false;
  options.shadow = false;
  options.transparent = true;
  options.resizable = false;
  options.alwaysOnTop = true;
  options.skipTaskbar = true;
  options.visible = false;
  options.focused = false;
  return options;
}

std::int64_t scaledPixels(double logical, double scale) {
  // Truncation is toward zero: 160 at scale 1.25 gives 200, 176 at 1.5 gives 264, and -0.5 at
  // scale 3 gives -1.
  const double product = std::trunc(logical * scale);
  if (std::isnan(product)) return 0;
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  // The largest double below 2^63 is the last one that converts exactly.
  if (product >= static_cast<double>(kMax)) return kMax;
  // -2^63 is exactly representable, so anything at or below it saturates to the minimum.
  if (product <= static_cast<double>(kMin)) return kMin;
  return static_cast<std::int64_t>(product);
}

shell::Position companionPlacement(const shell::Monitor& primary) {
  // Example: a 1920 × 1080 monitor at 0,0 with scale 1 puts the companion's top-left at 1744, 844.
  return {primary.position.x + primary.size.width - scaledPixels(kInsetRight, primary.scaleFactor),
          primary.position.y + primary.size.height - scaledPixels(kInsetBottom, primary.scaleFactor)};
}

shell::Size companionSize(bool expanded, bool chat) {
  if (!expanded) return {160, 160};
  return chat ? shell::Size{300, 380} : shell::Size{300, 250};
}

void createCompanionWindow(shell::Shell& shell) {
  auto& companion = shell.createWindow(companionWindowOptions());
  if (const auto primary = shell.primaryMonitor()) companion.setOuterPosition(companionPlacement(*primary));
}

void resizeKeepingCorner(shell::Window& companion, shell::Size size) {
  const auto position = companion.outerPosition();
  const auto outer = companion.outerSize();
  const double scale = companion.scaleFactor();
  const auto width = scaledPixels(static_cast<double>(size.width), scale);
  const auto height = scaledPixels(static_cast<double>(size.height), scale);
  // The new top-left is the old bottom-right, taken from the outer size, minus the new size. A 160
  // face at 1744, 844 growing to 300 × 380 at scale 1 moves to 1604, 624.
  shell::Position moved{position.x + outer.width - width, position.y + outer.height - height};
  if (const auto monitor = companion.currentMonitor()) {
    const auto& area = *monitor;
    // The max keeps the clamp's range valid when the window is wider than the monitor, pinning it
    // to the monitor's left or top edge.
    moved.x = std::clamp(moved.x, area.position.x, std::max(area.position.x, area.position.x + area.size.width - width));
    moved.y =
        std::clamp(moved.y, area.position.y, std::max(area.position.y, area.position.y + area.size.height - height));
  }
  companion.setInnerSize(size);
  companion.setOuterPosition(moved);
}

nlohmann::json companionUpdate(const std::string& state, double level, const std::optional<std::string>& message,
                               const std::string& character) {
  const bool relayed = std::find(kRelayedStates.begin(), kRelayedStates.end(), state) != kRelayedStates.end();
  // A non-finite level becomes 0 and others are clamped, so 1.7 is sent as 1. The message is cut
  // to 180 characters and stays null when absent, and an unknown character becomes pilvo.
  return {
      {"state", relayed ? state : "idle"},
      {"level", std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 0.0},
      {"message", message ? nlohmann::json(firstCharacters(*message, kCompanionMessageCharacters)) : nullptr},
      {"character", character == "orb" || character == "human" ? character : "pilvo"},
  };
}

}  // namespace pilvo
