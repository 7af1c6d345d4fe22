/*
 * Assembles the desktop program's shell configuration: the main window's options and a scheme
 * handler. The handler serves pages from the document table and routes /api/ calls to a local API.
 * The document server and the API are shared objects captured by that handler. The API scheme is
 * given the document scheme's origin, so it can tell the program's own pages from others.
 */
#include "desktop/configuration.hpp"

#include "core/document_table.hpp"
#include "desktop/document_scheme_handler.hpp"
#include "desktop/identity.hpp"
#include "shell/addresses.hpp"

#include <memory>

namespace pilvo {

shell::WindowOptions mainWindowOptions() {
  shell::WindowOptions options;
  options.label = kMainWindow;
  options.document = "index.html";
  options.title = "Pilvo — Asisten harianmu";
  // The page draws its own title bar, so the window is frameless, but unlike the companion it
  // keeps its shadow.
  options.innerSize = {1280, 820};
  options.minInnerSize = shell::Size{360, 640};
  options.decorations = false;
  options.shadow = true;
  return options;
}

shell::ShellConfiguration desktopConfiguration(const DocumentTable& table, const DesktopOptions& options) {
  // Commands travel over the web view's message channel, and the local API
  // answers on the pages' own origin: connect-src needs no source for either.
  auto documents = std::make_shared<const DocumentServer>(table, options.security, options.root);
  auto api = std::make_shared<LocalApiScheme>(
      std::make_shared<const LocalApi>(LocalApiSettings{options.cloud, options.model, options.speech, options.transcription}),
      shell::schemeOrigin(kDocumentScheme));

  shell::ShellConfiguration configuration;
  configuration.identifier = kApplicationIdentifier;
  configuration.scheme = kDocumentScheme;
  configuration.schemeHandler = documentSchemeHandler(std::move(documents), std::move(api));
  // Only the main window is configured here; the companion is created later, by the set-up hook.
  configuration.windows = {mainWindowOptions()};
  configuration.consoleToStandardOutput = options.console;
  configuration.gpuCompositing = options.gpuCompositing;
  return configuration;
}

shell::ShellConfiguration builtInConfiguration(const DesktopOptions& options) {
  // runDesktopProgram calls this on a helper thread with an 8 MiB stack.
  return desktopConfiguration(DocumentTable::embedded(), options);
}

}  // namespace pilvo
