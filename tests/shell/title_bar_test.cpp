// The page's title bar (module native-shell) driving the real window through
// the window manager, with real pointer and key input from xdotool.
#include "shell_session.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace pilvo::testing {
namespace {

// Each test gets a fresh session on the fixture documents and an open main window. It waits until
// the page is marked native desktop with its title bar visible, then activates the X window so
// pointer and key input reach it.
class TitleBar : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = std::make_unique<ShellSession>(desktopShellFixture());
    main_ = &session_->openMain();
    toplevel_ = GTK_WIDGET(dynamic_cast<shell::gtk::WebWindow&>(*main_).gtkWindow());
    // The web view is the toplevel's only child, and its allocation is the size the page should
    // take.
    view_ = gtk_bin_get_child(GTK_BIN(toplevel_));
    ASSERT_EQ(evaluateJson(*main_, R"JS(
      while (!document.documentElement.hasAttribute('data-native-desktop')) await new Promise((r) => setTimeout(r, 10));
      return document.getElementById('nativeTitlebar').hidden;
    )JS"), false);
    xid_ = std::to_string(xidOf(toplevel_));
    runTool({"xdotool", "windowactivate", "--sync", xid_});
  }

  // Reads the state flags of the toplevel's GDK window, such as maximized, iconified, fullscreen
  // or focused.
  GdkWindowState state() const { return gdk_window_get_state(gtk_widget_get_window(toplevel_)); }
  bool has(GdkWindowState flag) const { return (state() & flag) != 0; }

  int width() const { return gtk_widget_get_allocated_width(view_); }
  int height() const { return gtk_widget_get_allocated_height(view_); }

  // Where an element's centre is, in the X window's coordinates (the page
  // sits inside the window's frame), once the page has taken the view's size.
  std::pair<std::string, std::string> centreOf(const std::string& selector) {
    // Waits until the page's innerWidth matches the view's width, since coordinates from an older
    // layout would aim at the wrong point.
    EXPECT_TRUE(pumpUntil([&] { return evaluateJson(*main_, "return innerWidth;") == width(); }))
        << "the page never took the window's width";
    const auto box = evaluateJson(*main_, "const r = document.querySelector('" + selector +
                                              "').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2];");
    int left = 0, top = 0;
    // The view's offset inside the toplevel is added to the page's coordinates to get X window
    // coordinates.
    gtk_widget_translate_coordinates(view_, toplevel_, 0, 0, &left, &top);
    return {std::to_string(left + box[0].get<int>()), std::to_string(top + box[1].get<int>())};
  }

  // Moves the held pointer in steps until the window manager has done what
  // the drag is for: it may pick the drag up only after the first steps.
  bool dragUntil(const std::function<bool()>& done) {
    // Up to 200 rounds: each waits 250 ms for `done`, then moves the pointer 15 px right and 8 px
    // down, up to 3000 by 1600 px in all.
    for (int step = 0; step < 200; ++step) {
      if (pumpUntil(done, 250ms)) return true;
      runTool({"xdotool", "mousemove_relative", "--", "15", "8"});
    }
    // One last check after the final move.
    return done();
  }

  void click(const std::string& selector, int times = 1) {
    const auto [x, y] = centreOf(selector);
    // Clicks button 1 `times` times, 60 ms apart; a `times` of 2 makes a double click.
    runTool({"xdotool", "mousemove", "--window", xid_, x, y, "click", "--repeat", std::to_string(times), "--delay", "60",
             "1"});
  }

  std::unique_ptr<ShellSession> session_;
  shell::Window* main_ = nullptr;
  GtkWidget* toplevel_ = nullptr;
  GtkWidget* view_ = nullptr;
  std::string xid_;
};

TEST_F(TitleBar, ButtonsDoubleClickAndDragDriveTheWindow) {
  click("[data-native-window=maximize]");
  ASSERT_TRUE(pumpUntil([&] { return has(GDK_WINDOW_STATE_MAXIMIZED); })) << "maximise button";
  // A double click on the drag region must undo the maximise.
  click(".native-titlebar-drag", 2);
  ASSERT_TRUE(pumpUntil([&] { return !has(GDK_WINDOW_STATE_MAXIMIZED); })) << "double click restores";

  // A press on the drag region arms a system move that starts once the pointer travels.
  const auto before = main_->outerPosition();
  const auto [x, y] = centreOf(".native-titlebar-drag");
  // Log lines from before the press are skipped, so only a move armed by this press counts.
  const auto armed = session_->log.size();
  // Presses without releasing, so the button stays held while `dragUntil` moves the pointer.
  runTool({"xdotool", "mousemove", "--window", xid_, x, y, "mousedown", "1"});
  ASSERT_TRUE(pumpUntil([&] {
    return std::find(session_->log.begin() + armed, session_->log.end(), "window move armed in main") !=
           session_->log.end();
  }));
  const bool moved = dragUntil([&] {
    const auto now = main_->outerPosition();
    // Requires at least 100 px to the right and 50 px down, the same direction the drag steps
    // take.
    return now.x >= before.x + 100 && now.y >= before.y + 50;
  });
  // The button is released before the result is asserted, so a failed drag does not leave it held.
  runTool({"xdotool", "mouseup", "1"});
  ASSERT_TRUE(moved) << "the window follows the pointer";

  click("[data-native-window=minimize]");
  ASSERT_TRUE(pumpUntil([&] { return has(GDK_WINDOW_STATE_ICONIFIED); })) << "minimise button";
  // The window is restored through the shell rather than by clicking it, then reactivated so the
  // close click lands.
  main_->unminimize();
  ASSERT_TRUE(pumpUntil([&] { return !has(GDK_WINDOW_STATE_ICONIFIED); }));
  runTool({"xdotool", "windowactivate", "--sync", xid_});

  click("[data-native-window=close]");
  // With no companion window, the close button requests exit and removes the main window from the
  // shell.
  ASSERT_TRUE(pumpUntil([&] { return session_->shell().exitRequested(); })) << "without a companion, closing ends";
  EXPECT_EQ(session_->shell().findWindow("main"), nullptr);
}

TEST_F(TitleBar, FullScreenFollowsF11EscapeAndTheExitButton) {
  const char* pageState = R"JS(
    await window.__PILVO_SHELL__.invoke('native_app_version');  // after the toggles' answers
    return [document.documentElement.hasAttribute('data-native-fullscreen'),
            !document.getElementById('nativeFullscreenExit').hidden];
  )JS";
  runTool({"xdotool", "key", "F11"});
  ASSERT_TRUE(pumpUntil([&] { return has(GDK_WINDOW_STATE_FULLSCREEN); })) << "F11";
  EXPECT_EQ(evaluateJson(*main_, pageState), nlohmann::json({true, true}));

  runTool({"xdotool", "key", "Escape"});
  ASSERT_TRUE(pumpUntil([&] { return !has(GDK_WINDOW_STATE_FULLSCREEN); })) << "Escape";
  EXPECT_EQ(evaluateJson(*main_, pageState), nlohmann::json({false, false}));

  click("[data-native-window=fullscreen]");
  ASSERT_TRUE(pumpUntil([&] { return has(GDK_WINDOW_STATE_FULLSCREEN); })) << "title bar button";
  // The state changes before the window takes the screen's size; the button
  // is only where it belongs after that.
  GdkRectangle screen{};
  // Geometry of the monitor that holds the main window, used to tell when the full-screen size has
  // landed.
  gdk_monitor_get_geometry(gdk_display_get_monitor_at_window(gdk_display_get_default(), gtk_widget_get_window(toplevel_)), &screen);
  ASSERT_TRUE(pumpUntil([&] { return width() == screen.width; }));
  click("#nativeFullscreenExit");
  ASSERT_TRUE(pumpUntil([&] { return !has(GDK_WINDOW_STATE_FULLSCREEN); })) << "exit button";
}

TEST_F(TitleBar, MainWindowIsFramelessAtItsSizeAndResizesByItsEdgeDownToItsMinimum) {
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(toplevel_)), "Pilvo — Asisten harianmu");
  // All four frame extents must be 0.
  EXPECT_EQ(frameExtents(std::stoul(xid_)), (std::vector<long>{0, 0, 0, 0})) << "no title bar from the system";
  EXPECT_EQ(width(), 1280);
  EXPECT_EQ(height(), 820);
  EXPECT_TRUE(has(GDK_WINDOW_STATE_FOCUSED));

  // The bottom-right corner of the window's own frame resizes it.
  const auto corner = [&] {
    // A point 2 px inside the window's bottom-right corner.
    return std::pair{std::to_string(gdk_window_get_width(gtk_widget_get_window(toplevel_)) - 2),
                     std::to_string(gdk_window_get_height(gtk_widget_get_window(toplevel_)) - 2)};
  }();
  runTool({"xdotool", "mousemove", "--window", xid_, corner.first, corner.second, "mousedown", "1"});
  // The drag must grow the view by at least 90 px in width and 50 px in height.
  const bool resized = dragUntil([&] { return width() >= 1280 + 90 && height() >= 820 + 50; });
  runTool({"xdotool", "mouseup", "1"});
  ASSERT_TRUE(resized) << width() << "x" << height();

  // Asks for 200×200, which is below the minimum. Once the shrink lands, the view stays clamped at
  // 360×640.
  runTool({"xdotool", "windowsize", xid_, "200", "200"});
  ASSERT_TRUE(pumpUntil([&] { return width() < 1280; }));
  EXPECT_EQ(width(), 360);
  EXPECT_EQ(height(), 640);
}

}  // namespace
}  // namespace pilvo::testing
