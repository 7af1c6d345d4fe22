#include "shell/shell_core.hpp"

#include "shell/addresses.hpp"
#include "shell/page_bridge.hpp"
#include "shell/shell_error.hpp"

#include <glib.h>

#include <utility>

namespace pilvo::shell {

namespace {
constexpr const char* kNoCommands = "Perintah tidak dikenal";
constexpr const char* kInvalidMessage = "Pesan perintah tidak valid";
}  // namespace

ShellCore::ShellCore(const ShellConfiguration& configuration, ShellHooks hooks)
    : configuration_(configuration), hooks_(std::move(hooks)) {}

ShellCore::~ShellCore() = default;

void ShellCore::destroyWindows() { windows_.clear(); }

int ShellCore::run() {
  for (const auto& options : configuration_.windows) createWindow(options);
  if (hooks_.setup) hooks_.setup(*this);
  if (!exitRequested_ && !windows_.empty()) {
    running_ = true;
    runLoopImpl();
    running_ = false;
  }
  if (failure_) std::rethrow_exception(failure_);
  return exitCode_;
}

Window* ShellCore::findWindow(std::string_view label) {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

Window& ShellCore::createWindow(const WindowOptions& options) {
  if (options.label.empty()) throw ShellError("Label jendela kosong");
  if (windows_.count(options.label)) throw ShellError("Jendela " + options.label + " sudah ada");
  auto window = createWindowImpl(options, documentAddress(configuration_.scheme, options.document));
  auto& created = *window;
  windows_.emplace(options.label, std::move(window));
  return created;
}

void ShellCore::exit(int code) {
  exitCode_ = code;
  exitRequested_ = true;
  if (running_) quitLoopImpl();
}

void ShellCore::fail(std::exception_ptr error) {
  if (!failure_) failure_ = std::move(error);
  exit(1);
}

void ShellCore::runTask(const std::function<void()>& task) {
  try {
    task();
  } catch (...) {
    fail(std::current_exception());
  }
}

void ShellCore::commandMessage(Window& window, std::optional<std::string_view> message,
                               std::function<void(std::string)> answer) {
  Reply reply([answer = std::move(answer)](CommandOutcome outcome) { answer(encodeOutcome(outcome)); });
  const auto call = message ? parseCommandMessage(*message, window.label()) : std::nullopt;
  if (!call) {
    reply.reject(kInvalidMessage);
    return;
  }
  dispatchCommand(*call, std::move(reply));
}

void ShellCore::dispatchCommand(const CommandCall& call, Reply reply) {
  if (!hooks_.command) {
    reply.reject(kNoCommands);
    return;
  }
  try {
    hooks_.command(*this, call, std::move(reply));
  } catch (const std::exception& error) {
    // The handler answers its own failures; one that escapes is a defect,
    // reported here while the page gets the unanswered-command rejection.
    g_warning("perintah %s: %s", call.command.c_str(), error.what());
  }
}

void ShellCore::pageLoaded(Window& window, const std::string& url) {
  g_debug("page loaded in %s: %s", window.label().c_str(), url.c_str());
  if (!hooks_.pageLoaded || !isDocumentAddress(configuration_.scheme, url)) return;
  runTask([&] { hooks_.pageLoaded(*this, window, url); });
}

CloseDecision ShellCore::closeRequested(Window& window) {
  if (!hooks_.closeRequested) return CloseDecision::Proceed;
  try {
    return hooks_.closeRequested(*this, window);
  } catch (...) {
    fail(std::current_exception());
    return CloseDecision::Proceed;
  }
}

void ShellCore::windowDestroyed(Window& window) {
  const auto found = windows_.find(window.label());
  if (found == windows_.end() || found->second.get() != &window) return;
  const auto gone = std::move(found->second);
  windows_.erase(found);
  g_debug("window closed: %s", gone->label().c_str());
  if (windows_.empty()) exit(0);  // closing the last window ends the program
}

void ShellCore::secondLaunch(const Launch& launch) {
  g_debug("second launch handed over");
  if (hooks_.secondLaunch) runTask([&] { hooks_.secondLaunch(*this, launch); });
}

}  // namespace pilvo::shell
