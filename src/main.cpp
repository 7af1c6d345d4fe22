#include "build_info.hpp"
#include "cloud_dev/cloud_dev_command.hpp"
#include "core/document_table.hpp"
#include "desktop/desktop_options.hpp"
#include "desktop/desktop_program.hpp"
#include "server/document_server.hpp"
#include "server/http_server.hpp"
#include "server/local_api.hpp"
#include "server/serve_options.hpp"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <thread>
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

bool isLoopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

int serve(const std::vector<std::string>& arguments) {
  const auto options = pilvo::parseServeOptions(arguments, [](const char* name) { return std::getenv(name); });
  if (options.help) {
    std::cout << pilvo::kServeUsage;
    return 0;
  }
  const pilvo::DocumentServer documents(pilvo::DocumentTable::embedded(), options.security, options.root);

  // Signals are taken by one waiting thread instead of a handler, so stopping
  // the server happens in ordinary code. Threads started below inherit the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  const pilvo::LocalApi api(pilvo::LocalApiSettings{options.cloud, options.model});
  pilvo::HttpServer server(documents, &api);
  const int port = server.bind(options.host, options.port);
  std::thread serving([&server] { server.run(); });

  const std::string shownHost = options.host.find(':') != std::string::npos ? "[" + options.host + "]" : options.host;
  std::cout << "Pilvo berjalan di http://" << shownHost << ":" << port << "/"
            << (options.root ? " (dokumen dari " + options.root->string() + ")" : "")
            << " — tekan Ctrl+C untuk berhenti." << std::endl;
  if (!isLoopback(options.host)) {
    std::cerr << "Peringatan: " << options.host << " bukan alamat lokal; perangkat lain di jaringan dapat membuka Pilvo."
              << std::endl;
  }

  int received = 0;
  sigwait(&stopSignals, &received);
  server.stop();
  serving.join();
  std::cout << "Pilvo berhenti." << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  try {
    if (!arguments.empty() && arguments[0] == "serve") return serve({arguments.begin() + 1, arguments.end()});
    if (!arguments.empty() && arguments[0] == "cloud-dev") return pilvo::runCloudDev({arguments.begin() + 1, arguments.end()});
    if (!arguments.empty() && (arguments[0] == "--version" || arguments[0] == "-v")) {
      std::cout << pilvo::kProductName << " " << pilvo::DocumentTable::embedded().versionTag() << "\n";
      return 0;
    }
    if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) {
      std::cout << kUsage;
      return 0;
    }
    if (!arguments.empty() && arguments[0] == "--help-desktop") {
      std::cout << pilvo::kDesktopUsage;
      return 0;
    }
    return pilvo::runDesktopProgram(arguments);
  } catch (const std::invalid_argument& error) {
    std::cerr << "pilvo: " << error.what() << "\n";
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "Pilvo tidak dapat dijalankan: " << error.what() << "\n";
    return 1;
  }
}
