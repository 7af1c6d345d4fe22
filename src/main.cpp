/*
 * Chooses what the program runs from its first argument: the serve or cloud-dev subcommands, the
 * per-document worker, version or help text, and otherwise the desktop program. Errors from
 * std::invalid_argument print a short prefixed line and exit with 2. Any other std::exception
 * exits with 1.
 */
#include "build_info.hpp"
#include "cloud_dev/cloud_dev_command.hpp"
#include "core/document_table.hpp"
#include "desktop/desktop_options.hpp"
#include "desktop/desktop_program.hpp"
#include "server/document_recognizer.hpp"
#include "server/serve_command.hpp"

#include <chrono>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "Pilvo — asisten harianmu\n"
    "\n"
    "  pilvo [pilihan]         buka Pilvo sebagai program desktop (pilvo --help-desktop)\n"
    "  pilvo serve [pilihan]   sajikan Pilvo di peramban (http://127.0.0.1:8787)\n"
    "  pilvo cloud-dev [...]   layanan awan tiruan untuk pengembangan (pilvo cloud-dev --help)\n"
    "  pilvo --version         tampilkan versi\n"
    "\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // With no arguments, `first` is empty and matches nothing, so the desktop program starts.
  const std::string first = arguments.empty() ? "" : arguments[0];
  // `rest` drops the subcommand name; with no arguments it is empty.
  const std::vector<std::string> rest(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
  try {
    if (first == "serve") return pilvo::runServe(rest);
    if (first == "cloud-dev") return pilvo::runCloudDev(rest);
    // The worker `pilvo serve` and the desktop program start for each document they read.
    if (first == "read-document" && rest.size() == 1) {
      // The single argument is read as milliseconds, so "5000" gives five seconds. A non-numeric
      // value makes std::stol throw std::invalid_argument, and the program exits with 2. Any other
      // argument count falls through to the desktop program.
      return pilvo::runDocumentWorker(std::chrono::milliseconds(std::stol(rest[0])));
    }
    if (first == "--version" || first == "-v") {
      // The version printed is the tag of the embedded document table, not kVersion.
      std::cout << pilvo::kProductName << " " << pilvo::DocumentTable::embedded().versionTag() << "\n";
      return 0;
    }
    if (first == "--help" || first == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (first == "--help-desktop") {
      std::cout << pilvo::desktopUsage();
      return 0;
    }
    // The desktop program gets every argument, including the first.
    return pilvo::runDesktopProgram(arguments);
  } catch (const std::invalid_argument& error) {
    std::cerr << "pilvo: " << error.what() << "\n";
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "Pilvo tidak dapat dijalankan: " << error.what() << "\n";
    return 1;
  }
}
