#pragma once

#include "shell/geometry.hpp"

#include <optional>
#include <string>

namespace pilvo::shell {

// Everything a window is created with. Sizes are logical inner (content) sizes.
struct WindowOptions {
  std::string label;
  std::string document;  // request path inside the shell's own scheme, e.g. "index.html"
  std::string title;
  Size innerSize{800, 600};
  std::optional<Size> minInnerSize;
  bool decorations = true;   // false: no system frame; the page draws its own
  // An undecorated, resizable window keeps a thin frame of its own: the drop
  // shadow where the desktop composites windows, and edges to resize it by.
  bool shadow = true;
  bool transparent = false;  // the page background shows the desktop through
  bool resizable = true;
  bool alwaysOnTop = false;
  bool skipTaskbar = false;
  bool visible = true;
  bool focused = true;       // take the input focus when first shown
};

}  // namespace pilvo::shell
