#pragma once

#include "shell/geometry.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace pilvo::shell {

// The outcome of a script evaluated in a page: its JSON result, or the
// exception's text.
struct ScriptError {
  std::string message;
};
using ScriptResult = std::variant<nlohmann::json, ScriptError>;

// One web-view window. Every operation runs on the shell's event loop thread
// and throws ShellError with the shell's own text when the platform refuses.
class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;

  virtual void minimize() = 0;
  virtual void unminimize() = 0;
  virtual bool isMinimized() const = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  virtual bool isMaximized() const = 0;
  virtual void setFullscreen(bool fullscreen) = 0;
  virtual bool isFullscreen() const = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual bool isVisible() const = 0;
  // Gives the window the input focus; a minimised window stays minimised
  // and asks for the user's attention instead.
  virtual void setFocus() = 0;
  // Asks the window to close as if the user had: the shell's close hook may
  // cancel it.
  virtual void requestClose() = 0;
  // Starts a system move with the mouse button the user is holding down.
  virtual void startDragging() = 0;

  virtual Position outerPosition() const = 0;    // physical
  virtual Size outerSize() const = 0;            // physical
  virtual double scaleFactor() const = 0;
  virtual std::optional<Monitor> currentMonitor() const = 0;
  virtual void setInnerSize(Size logical) = 0;
  virtual void setOuterPosition(Position physical) = 0;

  // Sends a named event with a JSON payload to the page's listeners.
  virtual void emit(const std::string& event, const nlohmann::json& payload) = 0;
  // Runs a script in the page. The body is an async function body: `return`
  // gives the result and awaited promises settle before it is delivered.
  virtual void evaluate(const std::string& functionBody, std::function<void(ScriptResult)> done = {}) = 0;
  virtual void reload() = 0;
};

}  // namespace pilvo::shell
