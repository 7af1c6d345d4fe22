// The real interface from the table linked into the program, in the real
// window: the title bar shows under the desktop program and the page starts.
// Leaves a screenshot in tests/output for review.
#include "core/document_table.hpp"
#include "shell_session.hpp"

#include <gtest/gtest.h>

namespace pilvo::testing {
namespace {

TEST(RealPage, StartsWithTheTitleBarAndIsCapturedForReview) {
  ShellSession session(DocumentTable::embedded());
  auto& main = session.openMain();
  const auto state = evaluateJson(main, R"JS(
    const until = async (condition) => { while (!condition()) await new Promise((r) => setTimeout(r, 20)); };
    await until(() => document.documentElement.hasAttribute('data-native-desktop') && window.__PILVO_APP_READY);
    await document.fonts.ready;
    // Two frames: the state above has been laid out and painted.
    for (let frame = 0; frame < 2; frame += 1) await new Promise((r) => requestAnimationFrame(r));
    const titlebar = document.getElementById('nativeTitlebar').getBoundingClientRect();
    const topbar = document.querySelector('.topbar').getBoundingClientRect();
    return {
      platform: document.documentElement.dataset.nativePlatform,
      titlebar: [titlebar.top, titlebar.height, titlebar.width],
      topbarTop: topbar.top,
      buttons: [...document.querySelectorAll('[data-native-window]')].map((b) => b.getAttribute('aria-label')),
      group: document.querySelector('.native-window-controls').getAttribute('aria-label'),
    };
  )JS");
  EXPECT_EQ(state["platform"], "linux");
  EXPECT_EQ(state["titlebar"], nlohmann::json({0, 38, 1280}));
  EXPECT_EQ(state["topbarTop"], 38) << "the page's top bar starts under the title bar";
  EXPECT_EQ(state["buttons"], nlohmann::json({"Layar penuh", "Perkecil jendela", "Perbesar atau pulihkan jendela",
                                              "Tutup Pilvo"}));
  EXPECT_EQ(state["group"], "Kontrol jendela");
  auto* toplevel = GTK_WIDGET(dynamic_cast<shell::gtk::WebWindow&>(main).gtkWindow());
  EXPECT_TRUE(pumpUntil([&] { return showsContent(xidOf(toplevel)); }));
  saveScreenshot(std::filesystem::path(PILVO_OUTPUT_DIR) / "desktop-main-window.png");
}

}  // namespace
}  // namespace pilvo::testing
