// The window tests need a display: tests/shell/with-display provides a
// private one (Xvfb, openbox, xcompmgr) when ctest runs them.
#include "harness.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Set before GLib first reads them, so the sessions' stored data stays here.
  const pilvo::testing::TemporaryFolder home("pilvo-window-tests");
  for (const auto& [name, value] : pilvo::testing::isolatedEnvironment(home.path())) ::setenv(name.c_str(), value.c_str(), 1);
  if (!gtk_init_check(&argc, &argv)) {
    std::cerr << "pilvo_window_tests: no display; run it through tests/shell/with-display\n";
    return 1;
  }
  return RUN_ALL_TESTS();
}
