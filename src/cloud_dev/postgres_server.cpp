/*
 * Runs a private PostgreSQL cluster for as long as the object lives. The constructor resolves the
 * account and the initdb/postgres binaries, creates the cluster once, and picks a socket directory
 * short enough for a Unix socket path. It then launches the server through spawn and polls it with
 * PQping until it answers. stop and the destructor shut it down with SIGINT and remove the
 * directories the object created, while conninfo builds connection strings from the same socket
 * directory and port.
 */
#include "cloud_dev/postgres_server.hpp"

#include <libpq-fe.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace pilvo {

namespace fs = std::filesystem;

namespace {

// Unix socket paths are limited to about 107 bytes including the file name.
constexpr std::size_t kSocketDirectoryLimit = 80;

struct Account {
  uid_t uid;
  gid_t gid;
};

// Whom the server runs as: ourselves, or an unprivileged account when root.
std::optional<Account> serverAccount() {
  // Only root needs another account; any other user runs the server directly, so giveTo and spawn
  // do nothing with an empty result.
  if (geteuid() != 0) return std::nullopt;
  const char* configured = std::getenv("PILVO_PG_USER");
  const std::string name = configured && *configured ? configured : "postgres";
  const passwd* entry = getpwnam(name.c_str());
  if (!entry) {
    throw std::runtime_error("PostgreSQL tidak boleh berjalan sebagai root, dan pengguna sistem '" + name +
                             "' tidak ada. Pasang paket postgresql atau setel PILVO_PG_USER.");
  }
  return Account{entry->pw_uid, entry->pw_gid};
}

fs::path binDirectory() {
  // An explicit PILVO_PG_BIN wins over the search. Otherwise version directories are compared by
  // their leading number, e.g. "15" and "16" give 16, and a directory counts only if bin/initdb
  // exists; a name without leading digits reads as 0. A missing or unreadable /usr/lib/postgresql
  // leaves the search empty and leads to the throw.
  if (const char* configured = std::getenv("PILVO_PG_BIN"); configured && *configured) return configured;
  fs::path best;
  int bestVersion = -1;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ignored)) {
    const auto name = entry.path().filename().string();
    const int version = std::atoi(name.c_str());
    if (version > bestVersion && fs::exists(entry.path() / "bin" / "initdb")) {
      best = entry.path() / "bin";
      bestVersion = version;
    }
  }
  if (best.empty()) {
    throw std::runtime_error("Program PostgreSQL (initdb) tidak ditemukan. Jalankan scripts/setup atau setel PILVO_PG_BIN.");
  }
  return best;
}

void giveTo(const fs::path& path, const std::optional<Account>& account) {
  // With no account this does nothing; as root it hands the path to the server account so the
  // unprivileged server can write there.
  if (account && ::chown(path.c_str(), account->uid, account->gid) != 0) {
    throw std::runtime_error("Tidak dapat menyerahkan " + path.string() + " kepada pengguna PostgreSQL.");
  }
}

// Starts a program as the server account with its output appended to a log.
// The child dies with us, so a crashed test never leaves a server behind.
pid_t spawn(const std::vector<std::string>& arguments, const fs::path& log, const std::optional<Account>& account) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // O_CLOEXEC applies only to this descriptor; the copies dup2 makes on stdout and stderr do not
  // inherit the flag, so they survive execv.
  const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (logFd < 0) throw std::runtime_error("Tidak dapat menulis " + log.string() + ".");
  // Recorded before fork so the child can tell whether it has been reparented.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    ::close(logFd);
    throw std::runtime_error("Tidak dapat menjalankan " + arguments[0] + ".");
  }
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    if (account && (setgroups(0, nullptr) != 0 || setgid(account->gid) != 0 || setuid(account->uid) != 0)) _exit(126);
    // Set after setuid, which clears it.
    prctl(PR_SET_PDEATHSIG, SIGINT);
    // cloud-dev blocks its stop signals to take them with sigwait; the server
    // must receive them.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // If the parent died before PR_SET_PDEATHSIG took effect, no signal will come, so the child
    // leaves with 125 instead of running orphaned.
    if (getppid() != parent) _exit(125);
    dup2(logFd, STDOUT_FILENO);
    dup2(logFd, STDERR_FILENO);
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, STDIN_FILENO);
    // The exit codes tell failures apart in the wait status: 126 for dropping privileges, 125 for
    // a lost parent, 127 when execv returns.
    execv(argv[0], argv.data());
    _exit(127);
  }
  ::close(logFd);
  return pid;
}

// Keeps the last 2000 bytes of the log for the startup error messages; a missing log gives an
// empty string.
std::string tail(const fs::path& log) {
  std::ifstream in(log);
  std::stringstream all;
  all << in.rdbuf();
  const auto text = all.str();
  return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

int waitFor(pid_t pid) {
  int status = 0;
  // Retries when a signal interrupts the wait; on any other error the loop ends with status still
  // 0.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

PostgresServer::PostgresServer(PostgresSetup setup) : setup_(std::move(setup)) {
  // Account and binaries are resolved before anything is created, and the directory must belong to
  // the server account before initdb writes into it.
  const auto account = serverAccount();
  const auto bin = binDirectory();
  fs::create_directories(setup_.directory);
  giveTo(setup_.directory, account);
  const auto data = setup_.directory / "data";
  const auto log = setup_.directory / "postgres.log";

  // PG_VERSION marks an initialized cluster, so an existing directory is reused and initdb runs
  // only once.
  if (!fs::exists(data / "PG_VERSION")) {
    // The superuser "postgres" with trust authentication is what conninfo connects as, without a
    // password.
    std::vector<std::string> initdb{(bin / "initdb").string(), "-D", data.string(), "-U", "postgres", "-A", "trust",
                                    "-E", "UTF8", "--no-locale"};
    if (!setup_.durable) initdb.push_back("--no-sync");
    const int status = waitFor(spawn(initdb, log, account));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      throw std::runtime_error("initdb gagal membuat basis data di " + data.string() + ":\n" + tail(log));
    }
  }

  socketDirectory_ = setup_.directory;
  // A socket path (directory plus socket file name) must fit in about 107 bytes. A directory
  // longer than 80 characters is swapped for a short mkdtemp folder, which the destructor removes
  // because ownSocketDirectory_ is set.
  if (socketDirectory_.string().size() > kSocketDirectoryLimit) {
    std::string pattern = (fs::temp_directory_path() / "pilvo-pg-socket-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("Tidak dapat membuat folder soket PostgreSQL.");
    socketDirectory_ = pattern;
    ownSocketDirectory_ = true;
    giveTo(socketDirectory_, account);
  }

  // An empty listen_addresses turns TCP off; port 5432 still names the socket file in
  // socketDirectory_, and conninfo uses the same number.
  std::vector<std::string> postgres{(bin / "postgres").string(), "-D", data.string(), "-k", socketDirectory_.string(),
                                    "-c", "listen_addresses=", "-c", "port=5432", "-c", "max_connections=60",
                                    "-c", "timezone=UTC"};
  if (!setup_.durable) {
    // Without durability each setting adds another -c pair to the command line.
    for (const char* option : {"fsync=off", "synchronous_commit=off", "full_page_writes=off"}) {
      postgres.insert(postgres.end(), {"-c", option});
    }
  }
  pid_ = spawn(postgres, log, account);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls every 20 ms for up to 60 seconds. A child that exits early is reaped here with WNOHANG
  // and reported with the log tail, and a timeout sends the fast shutdown through stop first.
  while (PQping(conninfo().c_str()) != PQPING_OK) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // waitpid has already reaped the child, so pid_ must no longer name it.
      pid_ = -1;
      throw std::runtime_error("PostgreSQL berhenti saat dimulai:\n" + tail(log));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      stop();
      throw std::runtime_error("PostgreSQL tidak siap dalam 60 detik:\n" + tail(log));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::unique_ptr<PostgresServer> PostgresServer::temporary() {
  std::string pattern = (fs::temp_directory_path() / "pilvo-pg-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("Tidak dapat membuat folder sementara untuk PostgreSQL.");
  // The setup is not durable and is temporary: no fsync, and the destructor deletes the whole
  // directory.
  return std::make_unique<PostgresServer>(PostgresSetup{pattern, false, true});
}

PostgresServer::~PostgresServer() {
  // The server must be stopped before its data and socket directories are removed.
  stop();
  std::error_code ignored;
  if (ownSocketDirectory_) fs::remove_all(socketDirectory_, ignored);
  if (setup_.temporary) fs::remove_all(setup_.directory, ignored);
}

void PostgresServer::stop() {
  // pid_ is -1 when the server never started or was already stopped or reaped, so a second call
  // does nothing.
  if (pid_ <= 0) return;
  // SIGINT is PostgreSQL's fast shutdown: sessions end, data is flushed.
  ::kill(pid_, SIGINT);
  // Blocks until the server has exited, so its files are no longer in use when the destructor
  // removes them.
  waitFor(pid_);
  pid_ = -1;
}

std::string PostgresServer::conninfo(const std::string& database) const {
  // Values in single quotes, with quote and backslash escaped, as libpq reads them.
  auto quoted = [](const std::string& value) {
    // e.g. the value it's becomes 'it\'s'; all other characters are copied as they are.
    std::string out = "'";
    for (char c : value) {
      if (c == '\\' || c == '\'') out.push_back('\\');
      out.push_back(c);
    }
    return out + "'";
  };
  // host carries the socket directory and port selects its socket file; TimeZone=UTC matches the
  // server's own timezone setting.
  return "host=" + quoted(socketDirectory_.string()) + " port=5432 user=postgres dbname=" + quoted(database) +
         " options='-c TimeZone=UTC'";
}

}  // namespace pilvo
