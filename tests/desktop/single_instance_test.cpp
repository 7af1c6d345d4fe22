/*
 * Tests the POSIX single-instance lock against a private temporary folder. acquire either returns
 * an object for the instance that now runs, or sends its launch, meaning arguments and working
 * directory, through a Unix socket to the instance already running and returns nothing. The folder
 * holds a lock file and the socket. The cases cover the hand-over, a stale socket, a lock holder
 * that never listens, unsafe folder permissions or a symlink, and where the folder lives.
 */
#include "shell/posix/single_instance.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace pilvo::shell {
namespace {

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, hence the writable string; folder_ is left uncreated
    // so acquire has to make it.
    std::string pattern = (fs::temp_directory_path() / "pilvo-instance-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
    folder_ = base_ / "app.pilvo.test";
  }
  void TearDown() override { fs::remove_all(base_); }

  fs::path base_;
  fs::path folder_;
};

// True only when poll reports the descriptor readable within the limit; a timeout or error gives
// false.
bool waitReadable(int fd, std::chrono::milliseconds limit) {
  pollfd wait{fd, POLLIN, 0};
  return ::poll(&wait, 1, static_cast<int>(limit.count())) == 1;
}

TEST_F(SingleInstanceTest, ALaterLaunchHandsItsArgumentsToTheFirstAndEnds) {
  auto first = SingleInstance::acquire(folder_, {{"pertama"}, "/"});
  ASSERT_TRUE(first);
  // acquire creates the folder with owner-only permissions, 0700.
  EXPECT_EQ(fs::status(folder_).permissions() & fs::perms::all, fs::perms::owner_all);

  std::optional<Launch> received;
  std::thread running([&] {
    // The first instance reads on another thread while the second acquire runs here; the 30-second
    // bound makes a lost hand-over fail instead of hang.
    if (waitReadable(first->listeningDescriptor(), 30s)) received = first->takeHandOver();
  });
  const Launch second{{"--root", "halo dunia", "ünïcode"}, "/tmp/kerja"};
  EXPECT_FALSE(SingleInstance::acquire(folder_, second));
  running.join();
  ASSERT_TRUE(received);
  EXPECT_EQ(received->arguments, second.arguments);
  EXPECT_EQ(received->workingDirectory, second.workingDirectory);
}

TEST_F(SingleInstanceTest, TheNextLaunchAfterTheFirstEndsBecomesTheRunningInstance) {
  {
    auto first = SingleInstance::acquire(folder_, {});
    ASSERT_TRUE(first);
  }
  // Destroying the first instance removes instance.sock.
  EXPECT_FALSE(fs::exists(folder_ / "instance.sock"));
  // A socket left behind by an instance that crashed does not count.
  const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const auto path = (folder_ / "instance.sock").string();
  // address{} zeroed sun_path, so the copied path stays terminated, as long as it fits.
  std::copy(path.begin(), path.end(), address.sun_path);
  ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(stale);
  EXPECT_TRUE(SingleInstance::acquire(folder_, {}));
}

TEST_F(SingleInstanceTest, ALaunchThatFindsNoListenerGivesUpWithinItsBound) {
  // Another process holds the lock but never listens (it is still starting, or stuck).
  fs::create_directory(folder_);
  fs::permissions(folder_, fs::perms::owner_all);
  const int lock = ::open((folder_ / "instance.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  const auto started = std::chrono::steady_clock::now();
  // With these bounds, acquire must give up after at least 200ms and well before 5 seconds.
  EXPECT_FALSE(SingleInstance::acquire(folder_, {}, {200ms, 200ms}));
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 200ms);
  EXPECT_LT(took, 5s);
  ::close(lock);
}

// Group or others execute bits, or a symlink in the folder's place, make acquire throw
// runtime_error.
TEST_F(SingleInstanceTest, RefusesAFolderOthersCanEnter) {
  fs::create_directory(folder_);
  fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  EXPECT_THROW(SingleInstance::acquire(folder_, {}), std::runtime_error);
  fs::remove(folder_);
  fs::create_directory_symlink(base_, folder_);
  EXPECT_THROW(SingleInstance::acquire(folder_, {}), std::runtime_error);
}

TEST(SingleInstanceFolder, LivesInTheUsersRuntimeFolder) {
  ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
  // folderFor joins XDG_RUNTIME_DIR with the app id and falls back to the temporary directory when
  // the variable is unset.
  EXPECT_EQ(SingleInstance::folderFor("app.pilvo.desktop"), fs::path("/run/user/4242/app.pilvo.desktop"));
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(SingleInstance::folderFor("app.pilvo.desktop").parent_path(), fs::temp_directory_path());
}

}  // namespace
}  // namespace pilvo::shell
