#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pilvo {

inline constexpr std::size_t kMaxRequestPathLength = 1024;

enum class PathRefusal { Invalid, TooLong };

// Turns an already percent-decoded request path into the canonical key form
// ("/a/b.js"): empty and "." segments dropped. Parent segments, backslashes,
// control characters (NUL included) and over-long paths are refused, never
// resolved, so no lookup can leave the document root.
std::variant<std::string, PathRefusal> canonicalRequestPath(std::string_view decodedPath);

// The keys to try for a canonical path, in order: the path, the path with
// ".html", the path with "/index.html"; the last resort "/index.html" is the
// caller's to apply.
std::vector<std::string> lookupCandidates(const std::string& canonicalPath);

}  // namespace pilvo
