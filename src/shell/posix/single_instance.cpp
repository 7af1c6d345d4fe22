#include "shell/posix/single_instance.hpp"

#include "shell/posix/file_descriptor.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace pilvo::shell {
namespace {

constexpr std::size_t kMaxHandOverBytes = 256 * 1024;
constexpr char kAcknowledged = '1';

std::runtime_error systemError(const std::string& what, int error = errno) {
  return std::runtime_error(what + ": " + std::strerror(error));
}

// The folder must be ours alone: a folder another user made (or a link to
// one) could let them take the lock or listen in place of the real instance.
void prepareFolder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    throw systemError("folder instans " + folder.string() + " tidak dapat dibuat");
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) throw systemError("folder instans " + folder.string());
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 0077) != 0) {
    throw std::runtime_error("folder instans " + folder.string() + " bukan milik pengguna ini saja");
  }
}

sockaddr_un socketAddress(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const auto& text = path.native();
  if (text.size() >= sizeof(address.sun_path)) {
    throw std::runtime_error("alamat soket instans terlalu panjang: " + text);
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// Rounded up: a part of a millisecond still left is waited for, so that no
// wait gives up before its deadline.
int millisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool writeAll(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    const auto n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Connects to the running instance, which may not be listening yet when it
// started a moment ago; retries until the deadline.
FileDescriptor connectToRunning(const sockaddr_un& address, Clock::time_point deadline) {
  while (true) {
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) throw systemError("soket instans tidak dapat dibuat");
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) return fd;
    if (errno != ENOENT && errno != ECONNREFUSED && errno != EAGAIN) return {};
    if (millisecondsLeft(deadline) == 0) return {};
    ::poll(nullptr, 0, 20);  // the listener appears by itself; nothing to wait on but time
  }
}

bool handOver(const fs::path& socketPath, const Launch& launch, HandOverTimeouts timeouts) {
  const auto address = socketAddress(socketPath);
  const auto fd = connectToRunning(address, Clock::now() + timeouts.findRunning);
  if (!fd) return false;
  const nlohmann::json message = {{"arguments", launch.arguments}, {"workingDirectory", launch.workingDirectory}};
  if (!writeAll(fd.get(), message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))) return false;
  ::shutdown(fd.get(), SHUT_WR);
  const auto deadline = Clock::now() + timeouts.handOver;
  pollfd wait{fd.get(), POLLIN, 0};
  while (true) {
    const int ready = ::poll(&wait, 1, millisecondsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char answer = 0;
    return ::recv(fd.get(), &answer, 1, 0) == 1 && answer == kAcknowledged;
  }
}

}  // namespace

struct SingleInstance::State {
  FileDescriptor lock;
  FileDescriptor listener;
  fs::path socketPath;

  ~State() {
    // Only the lock holder may remove the socket: it is the one that made it.
    if (listener) ::unlink(socketPath.c_str());
  }
};

fs::path SingleInstance::folderFor(const std::string& identifier) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/') return fs::path(runtime) / identifier;
  return fs::temp_directory_path() / (identifier + "-" + std::to_string(::getuid()));
}

std::optional<SingleInstance> SingleInstance::acquire(const fs::path& folder, const Launch& launch,
                                                      HandOverTimeouts timeouts) {
  prepareFolder(folder);
  auto state = std::make_unique<State>();
  state->socketPath = folder / "instance.sock";
  const auto lockPath = folder / "instance.lock";
  state->lock = FileDescriptor(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!state->lock) throw systemError("kunci instans " + lockPath.string() + " tidak dapat dibuka");

  // The kernel drops the lock when the process ends, however it ends, so a
  // crashed instance never blocks the next launch.
  if (::flock(state->lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) throw systemError("kunci instans " + lockPath.string());
    handOver(state->socketPath, launch, timeouts);
    return std::nullopt;
  }

  const auto address = socketAddress(state->socketPath);
  ::unlink(state->socketPath.c_str());  // left by an instance that crashed
  state->listener = FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!state->listener) throw systemError("soket instans tidak dapat dibuat");
  if (::bind(state->listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(state->listener.get(), 8) != 0) {
    const int error = errno;
    state->listener.reset();
    throw systemError("soket instans " + state->socketPath.string() + " tidak dapat dipasang", error);
  }
  return SingleInstance(std::move(state));
}

SingleInstance::SingleInstance(std::unique_ptr<State> state) : state_(std::move(state)) {}
SingleInstance::SingleInstance(SingleInstance&&) noexcept = default;
SingleInstance& SingleInstance::operator=(SingleInstance&&) noexcept = default;
SingleInstance::~SingleInstance() = default;

int SingleInstance::listeningDescriptor() const { return state_->listener.get(); }

std::optional<Launch> SingleInstance::takeHandOver() {
  FileDescriptor client(::accept4(state_->listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!client) return std::nullopt;
  ucred peer{};
  socklen_t peerSize = sizeof(peer);
  if (::getsockopt(client.get(), SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.uid != ::getuid()) {
    return std::nullopt;
  }
  // The other launch writes its message at once and then waits for us; the
  // bound keeps a stuck peer from holding the event loop.
  const timeval bound{2, 0};
  ::setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));
  std::string message;
  char buffer[4096];
  while (message.size() <= kMaxHandOverBytes) {
    const auto n = ::recv(client.get(), buffer, sizeof(buffer), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    message.append(buffer, static_cast<std::size_t>(n));
  }
  if (message.size() > kMaxHandOverBytes) return std::nullopt;
  const auto parsed = nlohmann::json::parse(message, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("arguments") || !parsed["arguments"].is_array() ||
      !parsed.contains("workingDirectory") || !parsed["workingDirectory"].is_string()) {
    return std::nullopt;
  }
  Launch launch;
  for (const auto& argument : parsed["arguments"]) {
    if (!argument.is_string()) return std::nullopt;
    launch.arguments.push_back(argument.get<std::string>());
  }
  launch.workingDirectory = parsed["workingDirectory"].get<std::string>();
  writeAll(client.get(), std::string(1, kAcknowledged));
  return launch;
}

}  // namespace pilvo::shell
