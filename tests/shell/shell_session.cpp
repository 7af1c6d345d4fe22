/*
 * Builds a test session around the real GTK shell: it takes the desktop program's configuration
 * and hooks for a given document table, drops the configured windows, and gives each session its
 * own identifier and instance lock. The page-loaded hook and a GLib log handler feed the public
 * `loads`, `log` and `resetAnswers` vectors, which tests read while pumping the main loop.
 * Construction starts everything; `openMain` then opens the main window and pumps until the
 * program has logged a cache-reset answer of "current". The destructor removes the log handler
 * before it destroys the shell.
 */
#include "shell_session.hpp"

#include "desktop/identity.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace pilvo::testing {
namespace {

// Reads the whole file as raw bytes. It throws if the file cannot be opened.
std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// Keys are "/" followed by the file name, for example "/native-shell.js". The three interface
// files are assigned after the fixture files, so they replace any fixture file with the same name.
std::map<std::string, std::string> desktopShellFixture() {
  const fs::path source = PILVO_SOURCE_DIR;
  std::map<std::string, std::string> documents;
  for (const auto& entry : fs::directory_iterator(source / "tests/fixtures/desktop-shell")) {
    documents["/" + entry.path().filename().string()] = readFile(entry.path());
  }
  // The title bar's module with what it imports.
  for (const char* name : {"native-shell.js", "native-shell.css", "mobile-host.js"}) {
    documents[std::string("/") + name] = readFile(source / "interface" / name);
  }
  return documents;
}

// `testTable_` is built before `start` uses its table. Because it is declared before `shell_`, it
// is destroyed after the shell that serves from it.
ShellSession::ShellSession(const std::map<std::string, std::string>& documents, const DesktopOptions& options)
    : folder_("pilvo-shell-session"), testTable_(std::make_unique<TestTable>(documents)) {
  start(testTable_->table(), options);
}

// The caller owns the table and must keep it alive for the session. `testTable_` stays null in
// this case.
ShellSession::ShellSession(const DocumentTable& table, const DesktopOptions& options)
    : folder_("pilvo-shell-session") {
  start(table, options);
}

void ShellSession::start(const DocumentTable& table, const DesktopOptions& options) {
  // The counter is shared by every session in the process. Together with the process id it keeps
  // identifiers apart, so the second session of process 4242 gets "test.pilvo.session-4242-2".
  static std::atomic<int> sessions{0};
  // The program's own scheme handler, local API and policy, without its windows.
  auto configuration = desktopConfiguration(table, options);
  // No configured windows, so the shell opens none by itself and each test opens its own.
  configuration.windows.clear();
  // Each session has its own stored page data.
  configuration.identifier = "test.pilvo.session-" + std::to_string(::getpid()) + "-" + std::to_string(++sessions);

  auto hooks = desktopHooks(commands_);
  // Records "<label> <url>" and then calls the program's own hook, so its page-load handling still
  // runs.
  hooks.pageLoaded = [this, original = hooks.pageLoaded](shell::Shell& shell, shell::Window& window,
                                                         const std::string& url) {
    loads.push_back(window.label() + " " + url);
    original(shell, window, url);
  };
  // The lock lives in the session's temporary folder. If it cannot be taken, the constructor
  // throws instead of starting a shell.
  auto instance = shell::SingleInstance::acquire(folder_.path() / "instance", {});
  if (!instance) throw std::runtime_error("another test session holds the instance lock");
  shell_ = std::make_unique<shell::gtk::GtkShell>(configuration, std::move(hooks), std::move(*instance));
  // Only debug-level messages of the "pilvo" domain reach `onLog`, with this session as the user
  // data.
  logHandler_ = g_log_set_handler("pilvo", G_LOG_LEVEL_DEBUG, onLog, this);
}

ShellSession::~ShellSession() {
  g_log_remove_handler("pilvo", logHandler_);
  shell_.reset();
}

// Keeps every message. For those starting with the reset prefix it also stores the rest, so "cache
// reset in main: current" adds "current".
void ShellSession::onLog(const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
  static constexpr std::string_view kReset = "cache reset in main: ";
  auto& self = *static_cast<ShellSession*>(data);
  const std::string_view text = message;
  self.log.emplace_back(text);
  if (text.rfind(kReset, 0) == 0) self.resetAnswers.emplace_back(text.substr(kReset.size()));
}

shell::Window& ShellSession::openMain() {
  auto& main = open(mainWindowOptions());
  EXPECT_TRUE(waitForResetAnswer("current")) << "the cache reset never settled";
  return main;
}

bool ShellSession::waitForResetAnswer(const std::string& answer, std::size_t occurrence) {
  // Pumps until `answer` has been logged at least `occurrence` times; pass 2 to wait for a second
  // reset. The cast matches the signed type that `std::count` returns.
  return pumpUntil([&] { return std::count(resetAnswers.begin(), resetAnswers.end(), answer) >= static_cast<long>(occurrence); });
}

}  // namespace pilvo::testing
