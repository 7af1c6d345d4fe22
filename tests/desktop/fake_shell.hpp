#pragma once

#include "shell/shell.hpp"
#include "shell/shell_error.hpp"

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
  shell::Position outerPosition() const override { return {}; }
  shell::Size outerSize() const override { return {}; }
  double scaleFactor() const override { return 1.0; }
  std::optional<shell::Monitor> currentMonitor() const override { return std::nullopt; }
  void setInnerSize(shell::Size) override { act("resize", [] {}); }
  void setOuterPosition(shell::Position) override { act("move", [] {}); }
  void emit(const std::string& event, const nlohmann::json& payload) override { emitted.emplace_back(event, payload); }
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

class FakeShell final : public shell::Shell {
 public:
  FakeWindow& add(const std::string& label) {
    auto& window = *windows_.emplace(label, std::make_unique<FakeWindow>(label)).first->second;
    return window;
  }
  void remove(const std::string& label) { windows_.erase(label); }
  FakeWindow& window(const std::string& label) { return *windows_.at(label); }

  shell::Window* findWindow(std::string_view label) override {
    const auto found = windows_.find(std::string(label));
    return found == windows_.end() ? nullptr : found->second.get();
  }
  shell::Window& createWindow(const shell::WindowOptions& options) override { return add(options.label); }
  std::optional<shell::Monitor> primaryMonitor() const override { return std::nullopt; }
  void post(std::function<void()> task) override { task(); }
  void exit(int code) override { exitCode = code; }

  std::optional<int> exitCode;

 private:
  std::map<std::string, std::unique_ptr<FakeWindow>> windows_;
};

}  // namespace pilvo::testing
