#pragma once

#include "desktop/native_commands.hpp"
#include "shell/shell_core.hpp"
#include "shell/shell_error.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pilvo::testing {

// A window that records what it was asked to do. `failWith` makes every
// window operation fail with that shell text.
class FakeWindow final : public shell::Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}

  std::vector<std::string> operations;
  std::optional<std::string> failWith;
  bool maximized = false;
  bool fullscreen = false;
  bool minimized = false;
  bool visible = true;
  // Geometry as the window system would report it.
  shell::Position position;
  shell::Size size;
  double scale = 1.0;
  std::optional<shell::Monitor> monitor;
  std::vector<shell::Size> innerSizes;     // every setInnerSize, in order
  std::vector<shell::Position> positions;  // every setOuterPosition, in order
  std::vector<std::pair<std::string, nlohmann::json>> emitted;

  const std::string& label() const override { return label_; }
  void minimize() override { act("minimize", [&] { minimized = true; }); }
  void unminimize() override { act("unminimize", [&] { minimized = false; }); }
  bool isMinimized() const override { return minimized; }
  void maximize() override { act("maximize", [&] { maximized = true; }); }
  void unmaximize() override { act("unmaximize", [&] { maximized = false; }); }
  bool isMaximized() const override { return maximized; }
  void setFullscreen(bool value) override {
    act(value ? "fullscreen" : "unfullscreen", [&] { fullscreen = value; });
  }
  bool isFullscreen() const override { return fullscreen; }
  void show() override { act("show", [&] { visible = true; }); }
  void hide() override { act("hide", [&] { visible = false; }); }
  bool isVisible() const override { return visible; }
  void setFocus() override { act("focus", [] {}); }
  void requestClose() override { act("close", [] {}); }
  void startDragging() override { act("drag", [] {}); }
  shell::Position outerPosition() const override { return position; }
  shell::Size outerSize() const override { return size; }
  double scaleFactor() const override { return scale; }
  std::optional<shell::Monitor> currentMonitor() const override { return monitor; }
  void setInnerSize(shell::Size logical) override { act("resize", [&] { innerSizes.push_back(logical); }); }
  void setOuterPosition(shell::Position physical) override { act("move", [&] { positions.push_back(physical); }); }
  void emit(const std::string& event, const nlohmann::json& payload) override {
    if (failWith) throw shell::ShellError(*failWith);
    emitted.emplace_back(event, payload);
  }
  void evaluate(const std::string& body, std::function<void(shell::ScriptResult)> done) override {
    evaluated.push_back(body);
    if (done) pendingScripts.push_back(std::move(done));
  }
  void reload() override { act("reload", [] {}); }

  std::vector<std::string> evaluated;
  std::vector<std::function<void(shell::ScriptResult)>> pendingScripts;

 private:
  template <typename F>
  void act(const char* name, F&& change) {
    if (failWith) throw shell::ShellError(*failWith);
    operations.push_back(name);
    change();
  }
  std::string label_;
};

// The shell's platform-neutral core with windows that only record: the hook
// rules are the real ones. Posted tasks run at once; there is no loop.
class FakeShell final : public shell::ShellCore {
 public:
  explicit FakeShell(shell::ShellHooks hooks = {}) : ShellCore(configuration(), std::move(hooks)) {}
  ~FakeShell() override { destroyWindows(); }

  FakeWindow& add(const std::string& label) {
    shell::WindowOptions options;
    options.label = label;
    options.document = "index.html";
    return window(createWindow(options).label());
  }
  // The window goes, as if the user had closed it.
  void remove(const std::string& label) { windowDestroyed(window(label)); }
  FakeWindow& window(const std::string& label) { return dynamic_cast<FakeWindow&>(*findWindow(label)); }

  std::optional<shell::Monitor> primaryMonitor() const override { return primary; }
  void post(std::function<void()> task) override { runTask(task); }

  std::optional<shell::Monitor> primary;
  std::vector<std::string> addresses;            // of the windows created, in order
  std::vector<shell::WindowOptions> created;     // their options, in order

 protected:
  std::unique_ptr<shell::Window> createWindowImpl(const shell::WindowOptions& options,
                                                  const std::string& address) override {
    addresses.push_back(address);
    created.push_back(options);
    return std::make_unique<FakeWindow>(options.label);
  }
  void runLoopImpl() override {}
  void quitLoopImpl() override {}

 private:
  static shell::ShellConfiguration configuration() {
    shell::ShellConfiguration configuration;
    configuration.identifier = "test.pilvo.fake";
    configuration.scheme = "pilvo";
    return configuration;
  }
};

// The answer as the page would see it: the value, or "rejected: <text>".
inline std::string invoke(NativeCommands& commands, FakeShell& shell, const std::string& caller, const std::string& command,
                          const nlohmann::json& arguments = nlohmann::json::object()) {
  std::promise<shell::CommandOutcome> answered;
  auto outcome = answered.get_future();
  commands.handle(shell, {command, arguments, caller},
                  shell::Reply([&answered](shell::CommandOutcome value) { answered.set_value(std::move(value)); }));
  // The PIN check answers from its worker thread.
  if (outcome.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return "no answer";
  const auto value = outcome.get();
  if (const auto* rejected = std::get_if<shell::Rejected>(&value)) return "rejected: " + rejected->text;
  return std::get<shell::Resolved>(value).value.dump();
}

// The native commands of a program with a main window and a companion,
// called as each window's page would call them.
class NativeCommandsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    shell_.add("main");
    shell_.add("companion");
  }
  std::string call(const std::string& caller, const std::string& command,
                   const nlohmann::json& arguments = nlohmann::json::object()) {
    return invoke(commands_, shell_, caller, command, arguments);
  }

  FakeShell shell_;
  NativeCommands commands_;
};

}  // namespace pilvo::testing
