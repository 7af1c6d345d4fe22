#pragma once

#include "shell/scheme.hpp"

#include <webkit2/webkit2.h>

#include <string>

namespace pilvo::shell::gtk {

// Serves the shell's custom scheme through the handler. The scheme is
// registered as secure and CORS-enabled so that its origin gets the storage,
// crypto and module facilities of a secure context.
void registerDocumentScheme(WebKitWebContext* context, const std::string& scheme, SchemeHandler handler);

}  // namespace pilvo::shell::gtk
