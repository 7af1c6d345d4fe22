// The built program as separate processes: start-up with the packed page,
// the hand-over from a second launch and the fatal start-up errors. Closing
// and quitting with the companion present are in companion_window_test.
#include "harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace pilvo::testing {
namespace {

// Starts from the isolated environment and sets G_MESSAGES_DEBUG to the "pilvo" domain, so GLib
// prints the program's debug messages and the tests can match its log lines in the process output.
std::map<std::string, std::string> programEnvironment(const std::filesystem::path& folder) {
  auto environment = isolatedEnvironment(folder);
  environment["G_MESSAGES_DEBUG"] = "pilvo";
  return environment;
}

bool contains(const std::string& line, const std::string& text) { return line.find(text) != std::string::npos; }

// Counts the output lines read so far that contain `text`. The count is a snapshot, so it is only
// stable once a later line shows that the step being counted is over.
long countLines(const Process& process, const std::string& text) {
  const auto lines = process.lines();
  return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return contains(line, text); });
}

// xdotool's `--sync` makes the search wait until a visible window of that process has a name
// matching the text. Only the first id printed is read, and 0 comes back if nothing parses.
unsigned long mainWindowOf(const Process& process) {
  const auto found = runTool({"xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(process.pid()),
                              "--name", "Asisten harianmu"});
  std::istringstream lines(found);
  unsigned long xid = 0;
  lines >> xid;
  return xid;
}

// The first instance loads index.html, reloads it once for the cache reset, and then logs
// "current". A second launch must exit and hand over to it without a new window or another load.
TEST(DesktopProgram, StartsOnceAndHandsALaterLaunchOver) {
  const TemporaryFolder folder("pilvo-program");
  const auto environment = programEnvironment(folder.path());
  Process first({PILVO_BINARY}, environment);
  // Waits for the reset's final answer, which comes after the reload, so the two load counts below
  // are already complete.
  ASSERT_TRUE(first.waitForLine([](const std::string& line) { return contains(line, "cache reset in main: current"); }))
      << first.output();
  // Two loads means the first one plus the single reload announced by the "reloading" line.
  EXPECT_EQ(countLines(first, "page loaded in main: pilvo://localhost/index.html"), 2) << first.output();
  EXPECT_EQ(countLines(first, "cache reset in main: reloading"), 1) << first.output();

  const unsigned long main = mainWindowOf(first);
  ASSERT_NE(main, 0u);

  // Another window takes the focus; the later launch must bring Pilvo back.
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(other), "Jendela lain");
  gtk_window_present(GTK_WINDOW(other));
  // Pumps until the other window is realised (non-zero XID) and active, so the later focus check
  // proves that the hand-over moved the focus.
  ASSERT_TRUE(pumpUntil([&] { return xidOf(other) != 0 && activeWindow() == xidOf(other); }));

  // The later launch must finish with status 0, and the first instance must log that it received
  // the hand-over.
  Process second({PILVO_BINARY, "--console"}, environment);
  ASSERT_TRUE(second.waitForExit());
  EXPECT_EQ(second.exitStatus(), 0) << second.output();
  EXPECT_TRUE(first.waitForLine([](const std::string& line) { return contains(line, "second launch handed over"); }));
  EXPECT_TRUE(pumpUntil([&] { return activeWindow() == main; })) << "the running main window takes the focus";
  EXPECT_EQ(countLines(first, "page loaded in main"), 2) << "no second window, no reload";
  gtk_widget_destroy(other);
}

// Each case runs the binary with its extra arguments and expects the exit status plus one exact
// line of output: status 1 for start-up failures and 2 for an unknown option.
TEST(DesktopProgram, FailsToStartWithTheReasonOnStandardError) {
  const TemporaryFolder folder("pilvo-program");
  struct Case {
    std::vector<std::string> arguments;
    bool display;
    std::string message;
    int status;
  };
  const Case cases[] = {
      {{"--root", "/tidak/ada"}, true, "Pilvo tidak dapat dijalankan: Folder untuk --root tidak ditemukan: /tidak/ada", 1},
      {{}, false, "Pilvo tidak dapat dijalankan: tampilan grafis tidak dapat dibuka", 1},
      {{"--lain"}, true, "pilvo: Pilihan tidak dikenal: --lain", 2},
  };
  for (const auto& test : cases) {
    auto environment = programEnvironment(folder.path());
    // An empty DISPLAY means GTK has no display to open, which produces the graphical-display
    // failure.
    if (!test.display) environment["DISPLAY"] = "";
    std::vector<std::string> arguments{PILVO_BINARY};
    arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());
    Process program(arguments, environment);
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitStatus(), test.status) << program.output();
    const auto lines = program.lines();
    // Whole-line equality rather than `contains`, so the message must be alone on its line.
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), test.message) != lines.end()) << program.output();
  }
}

}  // namespace
}  // namespace pilvo::testing
