/*
 * Decides, from a request path alone, the media type, whether it is an HTML page, the
 * Cache-Control value and whether any origin may read it. Each decision looks at the lowercased
 * extension of the last path segment, except for a few exact paths.
 */
#include "core/document_rules.hpp"

#include "core/ascii.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace pilvo {
namespace {

std::string_view extensionOf(std::string_view path) {
  const auto slash = path.find_last_of('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  // The extension is whatever follows the last dot of the last segment. "a.tar.gz" gives "gz",
  // "/v1.2/file" gives none, and a name ending in a dot gives an empty one.
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 27> kMediaTypes{{
    {"html", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json; charset=utf-8"},
    {"webmanifest", "application/manifest+json; charset=utf-8"},
    {"txt", "text/plain; charset=utf-8"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"webp", "image/webp"},
    {"gif", "image/gif"},
    {"ico", "image/x-icon"},
    {"avif", "image/avif"},
    {"woff2", "font/woff2"},
    {"woff", "font/woff"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"wasm", "application/wasm"},
    {"gz", "application/gzip"},
    {"pdf", "application/pdf"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"ogg", "audio/ogg"},
    {"webm", "video/webm"},
    {"mp4", "video/mp4"},
}};

}  // namespace

std::string mediaTypeFor(std::string_view path) {
  const auto extension = lowerAscii(extensionOf(path));
  for (const auto& [known, type] : kMediaTypes) {
    // Lookup is linear and case-insensitive through lowerAscii, so "LOGO.PNG" is image/png.
    // Unknown or missing extensions fall to octet-stream.
    if (extension == known) return std::string(type);
  }
  return "application/octet-stream";
}

bool isHtmlPath(std::string_view path) { return lowerAscii(extensionOf(path)) == "html"; }

std::string cacheControlFor(std::string_view path) {
  // Caches never store these three paths, so every load fetches them anew.
  if (path == "/sw.js" || path == "/runtime-config.js" || path == "/release.json") {
    return "no-cache, no-store, must-revalidate";
  }
  static constexpr std::array<std::string_view, 8> kRevalidated{"html", "js",   "mjs", "css",
                                                                 "json", "webmanifest", "wasm", "gz"};
  const auto extension = lowerAscii(extensionOf(path));
  if (std::find(kRevalidated.begin(), kRevalidated.end(), extension) != kRevalidated.end()) {
    return "no-cache, must-revalidate";
  }
  // Images and fonts are not versioned by query, so they too are checked
  // against their entity tag instead of being trusted for a fixed time.
  return "no-cache";
}

// Only this exact path may be read from any origin.
bool allowsAnyOrigin(std::string_view path) { return path == "/release.json"; }

}  // namespace pilvo
