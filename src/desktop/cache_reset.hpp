#pragma once

#include "shell/shell.hpp"

#include <functional>
#include <string>

namespace pilvo {

inline constexpr const char* kCacheVersionKey = "pilvo-native-cache-version";

// The page-load script of the main window: once per window session and
// version it unregisters the page's service workers and deletes its "pilvo-"
// caches, then reloads, so that documents cached by an older web deployment
// never shadow the program's own. Answers "current" when it had nothing to
// do, "reloading" when it reloads.
std::string cacheResetScript(const std::string& version);

// The page-load hook: runs the script in the window `main` only; its errors
// are the page's and are ignored. `done` (optional) receives the answer.
void resetCachesOnLoad(shell::Window& window, std::function<void(const std::string&)> done = {});

}  // namespace pilvo
