#include "desktop/configuration.hpp"

#include "core/document_table.hpp"
#include "desktop/document_scheme_handler.hpp"
#include "desktop/identity.hpp"

#include <memory>

namespace pilvo {

shell::WindowOptions mainWindowOptions() {
  shell::WindowOptions options;
  options.label = kMainWindow;
  options.document = "index.html";
  options.title = "Pilvo — Asisten harianmu";
  options.innerSize = {1280, 820};
  options.minInnerSize = shell::Size{360, 640};
  options.decorations = false;
  options.shadow = true;
  return options;
}

shell::ShellConfiguration builtInConfiguration(const DesktopOptions& options) {
  SecuritySettings security = options.security;
  // The shell's own scheme; commands travel over the web view's message
  // channel, which needs no network source of its own.
  security.commandChannel = {std::string(kDocumentScheme) + ":"};
  auto server = std::make_shared<const DocumentServer>(DocumentTable::embedded(), security, options.root);

  shell::ShellConfiguration configuration;
  configuration.identifier = kApplicationIdentifier;
  configuration.scheme = kDocumentScheme;
  configuration.documents = documentSchemeHandler(std::move(server));
  configuration.windows = {mainWindowOptions()};
  configuration.consoleToStandardOutput = options.console;
  configuration.gpuCompositing = options.gpuCompositing;
  return configuration;
}

}  // namespace pilvo
