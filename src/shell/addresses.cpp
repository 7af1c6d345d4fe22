/*
 * Builds and checks addresses of the shell's own origin, "<scheme>://localhost", by plain prefix
 * comparison.
 */
#include "shell/addresses.hpp"

namespace pilvo::shell {

namespace {
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
}  // namespace

std::string schemeOrigin(std::string_view scheme) { return std::string(scheme) + "://localhost"; }

// Leading slashes are dropped, so "/a.html" and "a.html" both give "<scheme>://localhost/a.html".
std::string documentAddress(std::string_view scheme, std::string_view document) {
  while (!document.empty() && document.front() == '/') document.remove_prefix(1);
  return schemeOrigin(scheme) + "/" + std::string(document);
}

bool isDocumentAddress(std::string_view scheme, std::string_view address) {
  // The trailing slash keeps a host such as "localhost.other" from passing as a document of this
  // origin.
  return startsWith(address, schemeOrigin(scheme) + "/");
}

bool mayNavigateTo(std::string_view scheme, std::string_view address) {
  return isDocumentAddress(scheme, address) || address == "about:blank" ||
         startsWith(address, "blob:" + schemeOrigin(scheme) + "/");
}

}  // namespace pilvo::shell
