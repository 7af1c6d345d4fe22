#include "server/document_worker.hpp"

#include "server/document_request.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace pilvo {

const char* const kReadingTooLongMessage = "Pembacaan terlalu lama. Foto tetap terlampir; coba lagi atau isi manual.";
const char* const kNoReaderMessage =
    "Pembaca dokumen di komputer ini belum siap. Pasang Tesseract dengan data bahasa Indonesia (paket "
    "tesseract-ocr-ind), lalu coba lagi.";

namespace {

using Clock = std::chrono::steady_clock;

// Far more than the text of ten pages; a worker writing more is broken.
constexpr std::size_t kMaxWorkerOutput = 4 * 1024 * 1024;
// How often a waiting reader looks whether its requester has gone.
constexpr int kPollMilliseconds = 100;

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

RelayFailure unreadable() { return RelayFailure{400, kDocumentUnreadableMessage}; }
RelayFailure noReader() { return RelayFailure{503, kNoReaderMessage}; }

// The file as the worker's standard input: a memory file, so the worker
// reads it at its own pace while the server waits only on the answer.
int documentFile(const std::string& bytes) {
  const int fd = ::memfd_create("pilvo-document", MFD_CLOEXEC);
  if (fd < 0) return -1;
  std::size_t written = 0;
  while (written < bytes.size()) {
    const auto count = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      ::close(fd);
      return -1;
    }
    written += static_cast<std::size_t>(count);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

// The worker's environment: only what Tesseract reads. It gets none of the
// server's keys, and one thread (the machine's cores serve the other readings).
std::vector<std::string> workerEnvironment() {
  std::vector<std::string> environment{"OMP_THREAD_LIMIT=1"};
  for (const char* name : {"TESSDATA_PREFIX", "LANG", "LC_ALL"}) {
    if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
  }
  return environment;
}

std::variant<std::string, RelayFailure> answerOf(const std::string& output) {
  const auto answer = nlohmann::json::parse(output, nullptr, /*allow_exceptions=*/false);
  if (!answer.is_object()) return unreadable();
  if (const auto text = answer.find("text"); text != answer.end() && text->is_string()) return text->get<std::string>();
  const auto failure = answer.value("failure", std::string());
  if (failure == "no-engine") return noReader();
  if (failure == "timeout") return RelayFailure{503, kReadingTooLongMessage};
  return unreadable();
}

}  // namespace

std::variant<std::string, RelayFailure> readInWorker(const std::string& program, const std::string& bytes,
                                                     std::chrono::milliseconds limit,
                                                     const Cancellation* cancellation) {
  const auto deadline = Clock::now() + limit;
  Descriptor input(documentFile(bytes));
  std::array<int, 2> pipe{-1, -1};
  if (input.get() < 0 || ::pipe2(pipe.data(), O_CLOEXEC) != 0) return noReader();
  Descriptor output(pipe[0]);
  Descriptor outputEnd(pipe[1]);

  SpawnActions actions;
  posix_spawn_file_actions_adddup2(actions.get(), input.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), outputEnd.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The server's sockets and files stay out of the worker.
  posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);

  // The worker stops recognising a little before it is ended, so it can say
  // why; the server's own limit ends it if it does not.
  const auto budget = std::max<std::chrono::milliseconds>(limit - std::chrono::milliseconds(500), limit / 2);
  std::string budgetArgument = std::to_string(budget.count());
  std::string command = "read-document";
  std::vector<char*> arguments{const_cast<char*>(program.c_str()), command.data(), budgetArgument.data(), nullptr};
  auto environment = workerEnvironment();
  std::vector<char*> environmentPointers;
  for (auto& entry : environment) environmentPointers.push_back(entry.data());
  environmentPointers.push_back(nullptr);

  pid_t worker = 0;
  if (posix_spawn(&worker, program.c_str(), actions.get(), nullptr, arguments.data(), environmentPointers.data()) != 0) {
    return noReader();
  }
  outputEnd.reset();
  input.reset();

  std::string answer;
  bool ended = false;   // the worker was ended before it finished
  bool timedOut = false;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || (cancellation && cancellation->cancelled())) {
      timedOut = left <= 0;
      ended = true;
      break;
    }
    pollfd watched{output.get(), POLLIN, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(std::min<long long>(left, kPollMilliseconds)));
    if (ready < 0 && errno != EINTR) {
      ended = true;
      break;
    }
    if (ready <= 0) continue;
    char buffer[65536];
    const auto count = ::read(output.get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(count));
    if (answer.size() > kMaxWorkerOutput) {
      ended = true;
      break;
    }
  }
  // A worker that closed its output but does not end is ended at the limit too.
  int status = 0;
  while (!ended) {
    const auto waited = ::waitpid(worker, &status, WNOHANG);
    if (waited == worker || (waited < 0 && errno != EINTR)) break;
    if (Clock::now() >= deadline || (cancellation && cancellation->cancelled())) {
      timedOut = Clock::now() >= deadline;
      ended = true;
      break;
    }
    ::poll(nullptr, 0, 10);
  }
  if (ended) {
    ::kill(worker, SIGKILL);
    while (::waitpid(worker, &status, 0) < 0 && errno == EINTR) {
    }
  }

  if (cancellation && cancellation->cancelled()) return RelayFailure{kRequesterGone, ""};
  if (timedOut) return RelayFailure{503, kReadingTooLongMessage};
  if (ended) return unreadable();
  // 127: the program could not be started as a worker.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return noReader();
  // Killed by its own limits (memory, processor time) or crashed: the file did that.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return unreadable();
  return answerOf(answer);
}

}  // namespace pilvo
