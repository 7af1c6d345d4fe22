#pragma once

#include <string>
#include <string_view>

namespace pilvo {

// The media type sent for a request path, by its extension.
std::string mediaTypeFor(std::string_view path);

bool isHtmlPath(std::string_view path);

// Pages, modules, style sheets and data are revalidated on every use so a new
// release is picked up at once; the service worker, the runtime configuration
// and the release file are never stored at all.
std::string cacheControlFor(std::string_view path);

// The release file is read cross-origin by the desktop program.
bool allowsAnyOrigin(std::string_view path);

}  // namespace pilvo
