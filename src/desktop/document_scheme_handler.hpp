#pragma once

#include "desktop/local_api_scheme.hpp"
#include "server/document_server.hpp"
#include "shell/scheme.hpp"

#include <memory>

namespace pilvo {

// Answers the shell's scheme: /api/ paths from the local API (when one is
// given), everything else from the document server. The web view's scheme
// cannot undo a content coding, so documents are asked for uncompressed.
shell::SchemeHandler documentSchemeHandler(std::shared_ptr<const DocumentServer> documents,
                                           std::shared_ptr<LocalApiScheme> api = nullptr);

}  // namespace pilvo
