#pragma once

#include "core/document_table.hpp"
#include "desktop/desktop_options.hpp"
#include "shell/shell.hpp"
#include "shell/window_options.hpp"

namespace pilvo {

// The main window: frameless (the page draws its title bar), 1280 × 820,
// at least 360 × 640, visible and focused, placed by the system.
shell::WindowOptions mainWindowOptions();

// The program's configuration over a document table: identity, the scheme
// with the documents and the local API, and the windows.
shell::ShellConfiguration desktopConfiguration(const DocumentTable& table, const DesktopOptions& options);

// The same over the table built into the program; opening it takes a moment,
// so this is built once, at start.
shell::ShellConfiguration builtInConfiguration(const DesktopOptions& options);

}  // namespace pilvo
