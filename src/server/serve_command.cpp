/*
 * Runs the serve command: it parses options from the arguments and environment, builds the
 * document server and local API, and binds and starts the HTTP server. It then blocks until a stop
 * signal and stops the server.
 */
#include "server/serve_command.hpp"

#include "core/document_table.hpp"
#include "server/document_server.hpp"
#include "server/http_server.hpp"
#include "server/local_api.hpp"
#include "server/serve_options.hpp"

#include <cstdlib>
#include <iostream>

namespace pilvo {
namespace {

bool isLoopback(const std::string& host) {
  // A plain textual prefix test, used only to decide whether to print the warning below.
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

}  // namespace

int runServe(const std::vector<std::string>& arguments) {
  const auto options = parseServeOptions(arguments, [](const char* name) { return std::getenv(name); });
  if (options.help) {
    std::cout << serveUsage();
    return 0;
  }
  net::StopSignals stopSignals;
  const DocumentServer documents(DocumentTable::embedded(), options.security, options.root);
  const LocalApi api(LocalApiSettings{options.cloud, options.model, options.speech, options.transcription});
  HttpServer server(documents, &api);
  // bind returns the port actually taken, which differs from options.port when 0 asks for a free
  // one; that port is the one printed.
  const int port = server.bind(options.host, options.port);
  server.start();

  const std::string shownHost = options.host.find(':') != std::string::npos ? "[" + options.host + "]" : options.host;
  std::cout << "Pilvo berjalan di http://" << shownHost << ":" << port << "/"
            << (options.root ? " (dokumen dari " + options.root->string() + ")" : "")
            << " — tekan Ctrl+C untuk berhenti." << std::endl;
  if (!isLoopback(options.host)) {
    std::cerr << "Peringatan: " << options.host << " bukan alamat lokal; perangkat lain di jaringan dapat membuka Pilvo."
              << std::endl;
  }

  stopSignals.wait();
  server.stop();
  std::cout << "Pilvo berhenti." << std::endl;
  return 0;
}

}  // namespace pilvo
