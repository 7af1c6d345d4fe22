/*
 * Starts the local cloud service. It parses options, chooses a database (a given conninfo, a
 * PostgreSQL kept in a data directory, or a temporary one), and applies migrations on a single
 * connection. It then builds the pool, router and HTTP server, binds, and finishes the public URL
 * from the bound port. After serving, it waits for a stop signal and stops the server.
 */
#include "cloud_dev/cloud_dev_command.hpp"

#include "cloud_dev/cloud_dev_options.hpp"
#include "cloud_dev/cloud_http_server.hpp"
#include "cloud_dev/cloud_router.hpp"
#include "cloud_dev/cloud_sql.hpp"
#include "cloud_dev/connection_pool.hpp"
#include "cloud_dev/postgres_server.hpp"

#include <cstdlib>
#include <iostream>

namespace pilvo {

int runCloudDev(const std::vector<std::string>& arguments) {
  auto options = cloud::parseCloudDevOptions(arguments, [](const char* name) { return std::getenv(name); });
  if (options.help) {
    std::cout << cloud::kCloudDevUsage;
    return 0;
  }

  net::StopSignals stopSignals;

  std::unique_ptr<PostgresServer> postgres;
  std::string conninfo;
  std::string where;
  if (options.database) {
    conninfo = *options.database;
    where = "basis data yang diberikan";
  } else if (options.dataDir) {
    // The data directory is made absolute before the server is set up, and the same absolute path
    // is printed as the database location.
    postgres = std::make_unique<PostgresServer>(PostgresSetup{std::filesystem::absolute(*options.dataDir), true, false});
    conninfo = postgres->conninfo();
    where = std::filesystem::absolute(*options.dataDir).string();
  } else {
    postgres = PostgresServer::temporary();
    conninfo = postgres->conninfo();
    where = "sementara (dihapus saat berhenti)";
  }
  {
    // The migration connection lives only in this block and is closed before the pool opens its
    // own connections.
    pg::Connection connection(conninfo);
    const auto applied = cloud_sql::migrate(connection);
    for (const auto& name : applied) std::cout << "Migrasi diterapkan: " << name << "\n";
  }

  // One database connection per request thread of the HTTP library.
  constexpr std::size_t kConnections = 8;
  cloud::ConnectionPool pool(conninfo, kConnections);
  Clock clock = Clock::system();
  cloud::Outbox outbox;
  cloud::CloudRouter router(pool, options.settings, clock, outbox, options.testHooks);
  // The request size limit is the upload limit plus 1 MiB, leaving room for the rest of an upload
  // request.
  cloud::CloudHttpServer server(router, options.settings.maxUploadBytes + 1024 * 1024);
  // bind returns the actual port, which differs from the option when --port 0 picks a free one.
  // completeAddresses uses it for the default public URL.
  const int port = server.bind(options.host, options.port);
  cloud::completeAddresses(options, port);
  server.start();

  const bool ipv6 = options.host.find(':') != std::string::npos;
  std::cout << "Pilvo cloud-dev berjalan di http://" << (ipv6 ? "[" + options.host + "]" : options.host) << ":"
            << port << "/ — tekan Ctrl+C untuk berhenti." << std::endl;
  std::cout << "  Kunci publik (apikey): " << options.settings.publishableKey
            << (options.generatedKey ? " (dibuat acak)" : "") << "\n"
            << "  Basis data: " << where << "\n";
  if (options.testHooks) std::cout << "  Kait uji aktif di /__dev/ — hanya untuk pengujian.\n";
  std::cout << std::flush;

  stopSignals.wait();
  server.stop();
  std::cout << "Pilvo cloud-dev berhenti." << std::endl;
  return 0;
}

}  // namespace pilvo
