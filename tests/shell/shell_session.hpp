#pragma once

#include "desktop/companion_window.hpp"
#include "desktop/configuration.hpp"
#include "desktop/desktop_program.hpp"
#include "harness.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/web_window.hpp"
#include "test_table.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pilvo::testing {

// Documents of tests/fixtures/desktop-shell plus the interface's native-shell
// module and style sheet, keyed by request path.
std::map<std::string, std::string> desktopShellFixture();

// The real GTK shell with the desktop program's hooks, commands, scheme
// handler and local API, serving a table built in memory, in this test
// process. Records page loads and the cache reset's answers.
class ShellSession {
 public:
  explicit ShellSession(const std::map<std::string, std::string>& documents, const DesktopOptions& options = {});
  // Serves the table linked into the program: the real interface.
  explicit ShellSession(const DocumentTable& table, const DesktopOptions& options = {});
  ~ShellSession();
  ShellSession(const ShellSession&) = delete;
  ShellSession& operator=(const ShellSession&) = delete;

  shell::gtk::GtkShell& shell() { return *shell_; }
  shell::Window& open(const shell::WindowOptions& options) { return shell_->createWindow(options); }
  // Opens `main` on index.html and waits until its one cache-reset reload is over.
  shell::Window& openMain();
  bool waitForResetAnswer(const std::string& answer, std::size_t occurrence = 1);

  std::vector<std::string> loads;         // "<label> <url>"
  std::vector<std::string> resetAnswers;  // from the program's own log line
  std::vector<std::string> log;           // every debug line of the shell and program

 private:
  static void onLog(const gchar*, GLogLevelFlags, const gchar* message, gpointer self);

  void start(const DocumentTable& table, const DesktopOptions& options);

  TemporaryFolder folder_;
  std::unique_ptr<TestTable> testTable_;
  NativeCommands commands_;
  std::unique_ptr<shell::gtk::GtkShell> shell_;
  guint logHandler_ = 0;
};

}  // namespace pilvo::testing
