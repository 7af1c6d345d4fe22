#pragma once

#include <string>
#include <string_view>

namespace pilvo::shell {

// The origin of the shell's pages: "<scheme>://localhost".
std::string schemeOrigin(std::string_view scheme);

// The page's address for a document of the shell's scheme.
std::string documentAddress(std::string_view scheme, std::string_view document);

// A document of the shell's own origin.
bool isDocumentAddress(std::string_view scheme, std::string_view address);

// Where a window may navigate: the shell's documents, blank frames and blob
// frames of its own origin; nothing else.
bool mayNavigateTo(std::string_view scheme, std::string_view address);

}  // namespace pilvo::shell
