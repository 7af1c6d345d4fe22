#pragma once

#include "shell/gtk/gobject_ref.hpp"
#include "shell/window.hpp"

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pilvo::testing {

using namespace std::chrono_literals;

// Every wait below is for a real event or state, bounded by a generous limit
// so that a slow two-core machine passes and a broken build still ends.
inline constexpr std::chrono::milliseconds kPatience = 60s;

// Runs the GLib main loop until `done` holds or the limit passes; false on
// time-out. The loop is also woken now and then, so that conditions kept by
// other processes (the window manager) are looked at again.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience);

// Runs a script in the page (an async function body) and waits for its answer.
shell::ScriptResult evaluate(shell::Window& window, const std::string& body,
                             std::chrono::milliseconds limit = kPatience);
// The JSON answer; a script error fails the current test and gives null.
nlohmann::json evaluateJson(shell::Window& window, const std::string& body);

// A fresh folder, removed with everything in it at the end.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(const std::string& prefix);
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Environment for a program of ours: its own runtime, data and cache folders,
// so nothing leaks between tests or into the user's real ones.
std::map<std::string, std::string> isolatedEnvironment(const std::filesystem::path& folder);

// A child process whose standard output and error are read line by line on
// the main loop. An empty value in the environment removes that variable.
class Process {
 public:
  Process(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment);
  ~Process();  // ends a process still running
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Waits for a line, looking from line `from` on; false when none came.
  bool waitForLine(const std::function<bool(const std::string&)>& matches, std::chrono::milliseconds limit = kPatience,
                   std::size_t from = 0);
  bool waitForExit(std::chrono::milliseconds limit = kPatience);
  std::optional<int> exitStatus() const;
  std::vector<std::string> lines() const;
  std::string output() const;
  int pid() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Runs a tool (xdotool) to the end while the loop keeps running; its output.
std::string runTool(const std::vector<std::string>& arguments);

// X11 helpers for the test's own display.
unsigned long activeWindow();
// The frame the window manager draws around a window: left, right, top, bottom.
std::vector<long> frameExtents(unsigned long xid);
// The window manager's state atoms on a window (_NET_WM_STATE), by name.
std::set<std::string> netWmState(unsigned long xid);
unsigned long xidOf(GtkWidget* toplevel);
// Asks the window to close as a window manager's close button does.
void requestWindowClose(unsigned long xid);
void saveScreenshot(const std::filesystem::path& file);
// Where a mapped window is on the screen; nullopt while it is not shown.
struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ScreenArea& other) const {
    return x == other.x && y == other.y && width == other.width && height == other.height;
  }
};
std::optional<ScreenArea> screenArea(unsigned long xid);
// The colour the screen shows at a point (red, green, blue).
std::array<int, 3> screenPixel(int x, int y);
// True once the window shows more than a plain background: its page has painted.
bool showsContent(unsigned long xid);

}  // namespace pilvo::testing
