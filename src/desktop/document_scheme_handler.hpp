#pragma once

#include "server/document_server.hpp"
#include "shell/shell.hpp"

#include <memory>

namespace pilvo {

// Answers the shell's scheme from the document server. The web view's scheme
// cannot undo a content coding, so documents are asked for uncompressed.
shell::SchemeHandler documentSchemeHandler(std::shared_ptr<const DocumentServer> server);

}  // namespace pilvo
