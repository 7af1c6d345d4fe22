/*
 * Turns a decoded request path into a lookup key, and lists the document keys to try for it.
 * canonicalRequestPath splits the path on '/' and rebuilds it from the accepted segments only.
 * lookupCandidates expands that result into the document names to try.
 */
#include "core/request_path.hpp"

namespace pilvo {

std::variant<std::string, PathRefusal> canonicalRequestPath(std::string_view decodedPath) {
  if (decodedPath.size() > kMaxRequestPathLength) return PathRefusal::TooLong;
  if (decodedPath.empty() || decodedPath.front() != '/') return PathRefusal::Invalid;
  std::string canonical;
  std::size_t i = 0;
  while (i < decodedPath.size()) {
    while (i < decodedPath.size() && decodedPath[i] == '/') ++i;
    const auto next = decodedPath.find('/', i);
    const auto segment = decodedPath.substr(i, next == std::string_view::npos ? std::string_view::npos : next - i);
    i = next == std::string_view::npos ? decodedPath.size() : next;
    if (segment.empty() || segment == ".") continue;
    // A parent segment is refused, not resolved, even when a parent exists, as in "/a/../b".
    if (segment == "..") return PathRefusal::Invalid;
    for (unsigned char c : segment) {
      if (c < 0x20 || c == 0x7f || c == '\\') return PathRefusal::Invalid;
    }
    canonical.append("/").append(segment);
  }
  // Only inputs made of slashes and dots, such as "/" or "/./", reduce to the root.
  if (canonical.empty()) return std::string("/");
  // A trailing slash names a directory; keep it so "/x/" looks up "/x/index.html".
  if (decodedPath.back() == '/') canonical.push_back('/');
  return canonical;
}

std::vector<std::string> lookupCandidates(const std::string& canonicalPath) {
  // Depends on the trailing slash kept above; the root "/" gives just "/index.html".
  if (canonicalPath.back() == '/') return {canonicalPath + "index.html"};
  return {canonicalPath, canonicalPath + ".html", canonicalPath + "/index.html"};
}

}  // namespace pilvo
