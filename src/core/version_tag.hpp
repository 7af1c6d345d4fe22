#pragma once

#include <string>
#include <string_view>

namespace pilvo {

// "0.37.34-" + the build commit.
std::string versionTag(std::string_view commit);

// Adds "?v=<tag>" to every local module, style sheet and manifest reference of
// a page, and to every relative import of a script module (inline module
// scripts included), so that a release never reuses a stale cached copy.
// Other documents are returned unchanged. References that already carry a
// query are left alone, which keeps the rewrite idempotent.
std::string applyVersionTag(std::string_view path, std::string_view content, std::string_view tag);

}  // namespace pilvo
