#pragma once

#include "desktop/desktop_options.hpp"
#include "shell/shell.hpp"
#include "shell/window_options.hpp"

namespace pilvo {

// The main window: frameless (the page draws its title bar), 1280 × 820,
// at least 360 × 640, visible and focused, placed by the system.
shell::WindowOptions mainWindowOptions();

// The program's built-in configuration: identity, scheme, documents and
// windows. Opens the document table, so it is built once, at start.
shell::ShellConfiguration builtInConfiguration(const DesktopOptions& options);

}  // namespace pilvo
