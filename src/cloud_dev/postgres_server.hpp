#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

namespace pilvo {

struct PostgresSetup {
  // Holds the cluster (data/), its log (postgres.log) and, when the path is
  // short enough for a Unix socket, the socket.
  std::filesystem::path directory;
  // Off for throw-away clusters: no fsync, so tests start and write faster.
  bool durable = true;
  // Removes the directory when the server stops.
  bool temporary = false;
};

// A PostgreSQL server of our own: no system service and no TCP port, only a
// Unix socket in a private directory. As root, the server runs as the
// unprivileged account named by PILVO_PG_USER (default "postgres", which the
// Debian package creates), because PostgreSQL refuses to run as root.
class PostgresServer {
 public:
  // Creates the cluster if the directory has none, starts the server and
  // waits until it accepts connections. Throws std::runtime_error.
  explicit PostgresServer(PostgresSetup setup);
  // A throw-away cluster in a fresh directory under the temporary folder.
  static std::unique_ptr<PostgresServer> temporary();
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  // A libpq connection string for the superuser "postgres".
  std::string conninfo(const std::string& database = "postgres") const;

 private:
  void stop();
  PostgresSetup setup_;
  std::filesystem::path socketDirectory_;
  bool ownSocketDirectory_ = false;
  pid_t pid_ = -1;
};

}  // namespace pilvo
