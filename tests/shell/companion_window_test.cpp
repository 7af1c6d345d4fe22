// The floating companion of the built program on the virtual display, with a
// compositor or without one (tests/shell/with-display decides): its place,
// size and window properties, the console of both windows, the one web
// process both pages run in, a chat typed into it answered by the main window
// and mirrored back, the close rule with the hand-over, and quitting from it.
// Leaves screenshots in tests/output.
#include "harness.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace pilvo::testing {
namespace {

namespace fs = std::filesystem;

unsigned long visibleWindow(const Process& program, const std::string& title) {
  const auto found = runTool({"xdotool", "search", "--sync", "--all", "--onlyvisible", "--pid", std::to_string(program.pid()),
                              "--name", title});
  std::istringstream lines(found);
  unsigned long xid = 0;
  lines >> xid;
  return xid;
}

// The interface with a script that logs from each page, served from disk.
fs::path markedInterface(const fs::path& folder) {
  const fs::path copy = folder / "interface";
  fs::copy(fs::path(PILVO_SOURCE_DIR) / "interface", copy, fs::copy_options::recursive);
  std::ofstream(copy / "console-mark.js") << "console.log('tanda konsol', location.pathname);\n";
  for (const char* page : {"index.html", "companion.html"}) {
    std::ifstream in(copy / page);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text = std::regex_replace(text, std::regex("</title>"), "</title>\n  <script src=\"/console-mark.js\"></script>",
                              std::regex_constants::format_first_only);
    std::ofstream(copy / page) << text;
  }
  return copy;
}

// How many web processes the program `pid` has started for its pages.
int webProcessesOf(int pid) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 > line.size()) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    int parent = 0;
    rest >> state >> parent;
    // The kernel keeps the first 15 characters of a process's name.
    if (parent == pid && line.compare(open + 1, close - open - 1, "WebKitWebProces") == 0) ++count;
  }
  return count;
}

void click(int x, int y, int button) {
  runTool({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", std::to_string(button)});
}

TEST(CompanionWindow, FloatsAboveRelaysAChatBothWaysOutlivesTheMainWindowAndQuitsTheProgram) {
  const bool composited = gdk_screen_is_composited(gdk_screen_get_default());
  const std::string variant = composited ? "composited" : "plain";
  const TemporaryFolder folder("pilvo-companion");
  auto environment = isolatedEnvironment(folder.path());
  environment["G_MESSAGES_DEBUG"] = "pilvo";
  Process program({PILVO_BINARY, "--console", "--root", markedInterface(folder.path()).string()}, environment);

  const unsigned long main = visibleWindow(program, "Asisten harianmu");
  const unsigned long companion = visibleWindow(program, "^Pendamping Pilvo$");
  ASSERT_NE(main, 0u) << program.output();
  ASSERT_NE(companion, 0u) << program.output();

  // 176 and 236 pixels in from the bottom-right corner of the 1600 × 1000 screen.
  const ScreenArea small{1424, 764, 160, 160};
  EXPECT_TRUE(pumpUntil([&] { return screenArea(companion) == small; })) << "at its place and exactly its size";
  const auto state = netWmState(companion);
  EXPECT_TRUE(state.count("_NET_WM_STATE_ABOVE")) << "kept above other windows";
  EXPECT_TRUE(state.count("_NET_WM_STATE_SKIP_TASKBAR")) << "out of the task bar";
  EXPECT_EQ(frameExtents(companion), (std::vector<long>{0, 0, 0, 0})) << "no frame of the window manager's";
  EXPECT_TRUE(pumpUntil([&] { return activeWindow() == main; })) << "the companion takes no focus";
  EXPECT_TRUE(pumpUntil([&] { return showsContent(companion); }));

  // Its top-right corner, clear of the face, shows the desktop behind it
  // where windows are composited, and the companion's own surface elsewhere.
  const auto corner = screenPixel(small.x + small.width - 4, small.y + 4);
  if (composited) {
    EXPECT_EQ(corner, screenPixel(1596, 700)) << "transparent where the desktop composites";
  } else {
    EXPECT_EQ(corner, (std::array<int, 3>{244, 247, 252})) << "a clean opaque surface without a compositor";
  }
  saveScreenshot(fs::path(PILVO_OUTPUT_DIR) / ("desktop-companion-" + variant + ".png"));

  for (const char* line : {"[main] log: tanda konsol /index.html", "[companion] log: tanda konsol /companion.html"}) {
    EXPECT_TRUE(program.waitForLine([&](const std::string& text) { return text == line; })) << line << "\n"
                                                                                             << program.output();
  }

  EXPECT_TRUE(pumpUntil([&] { return webProcessesOf(program.pid()) == 1; }))
      << "both pages share one web process; found " << webProcessesOf(program.pid());

  // Closing the main window only hides it while the companion lives; a
  // later launch shows it again, where it was.
  const auto mainArea = screenArea(main);
  ASSERT_TRUE(mainArea);
  requestWindowClose(main);
  EXPECT_TRUE(pumpUntil([&] { return !screenArea(main); })) << "main is hidden";
  EXPECT_FALSE(program.exitStatus());
  EXPECT_TRUE(screenArea(companion));
  {
    Process second({PILVO_BINARY}, environment);
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.exitStatus(), 0) << second.output();
  }
  EXPECT_TRUE(pumpUntil([&] { return screenArea(main) == mainArea && activeWindow() == main; }))
      << "the hand-over shows main where it was";

  // A right click opens the chat card: the window grows up and to the left.
  requestWindowClose(main);
  ASSERT_TRUE(pumpUntil([&] { return !screenArea(main); }));
  const int faceX = small.x + 98, faceY = small.y + 98;
  click(faceX, faceY, 3);
  const ScreenArea chat{1284, 544, 300, 380};
  ASSERT_TRUE(pumpUntil([&] { return screenArea(companion) == chat; })) << "grown for the chat card";
  EXPECT_TRUE(pumpUntil([&] { return activeWindow() == companion; }));
  pumpUntil([] { return false; }, 400ms);  // the card's fade-in
  saveScreenshot(fs::path(PILVO_OUTPUT_DIR) / ("desktop-companion-chat-" + variant + ".png"));

  // The message goes to the main window, which comes back, answers it, and
  // the answer comes back to the companion's bubble.
  runTool({"xdotool", "type", "--delay", "20", "kamu bisa apa?"});
  runTool({"xdotool", "key", "Return"});
  EXPECT_TRUE(pumpUntil([&] { return screenArea(main) && activeWindow() == main; })) << "the chat opens main";
  const ScreenArea message{1284, 674, 300, 250};
  EXPECT_TRUE(pumpUntil([&] { return screenArea(companion) == message; })) << "the reply's bubble" << program.output();
  pumpUntil([] { return false; }, 400ms);
  saveScreenshot(fs::path(PILVO_OUTPUT_DIR) / ("desktop-companion-reply-" + variant + ".png"));

  // Quitting from the card ends the program.
  click(message.x + 238, message.y + 188, 3);
  ASSERT_TRUE(pumpUntil([&] { return screenArea(companion) == chat; }));
  pumpUntil([] { return false; }, 300ms);
  runTool({"xdotool", "key", "shift+Tab", "shift+Tab", "Return"});
  ASSERT_TRUE(program.waitForExit()) << program.output();
  EXPECT_EQ(program.exitStatus(), 0) << program.output();
}

}  // namespace
}  // namespace pilvo::testing
