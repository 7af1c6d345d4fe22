#pragma once

#include <cstdint>

namespace pilvo::shell {

// Sizes and positions say in their names whether they are logical (device-
// independent) or physical pixels; the two differ by the monitor's scale.
struct Size {
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool operator==(const Size& other) const { return width == other.width && height == other.height; }
};

struct Position {
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const Position& other) const { return x == other.x && y == other.y; }
};

// A monitor's full area in physical pixels and its scale factor.
struct Monitor {
  Position position;
  Size size;
  double scaleFactor = 1.0;
};

}  // namespace pilvo::shell
