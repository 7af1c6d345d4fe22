/*
 * Builds the text that passes between the host and its page: the injected bridge script, the
 * reading of command messages the page posts, the answer to each, and the script that hands an
 * event to page listeners. The page's invoke() posts {"command","args"} as JSON text through the
 * backend channel. The host reads that text with parseCommandMessage and replies with
 * encodeOutcome's text, which the page turns into a resolved or rejected promise. Events go the
 * other way through eventDeliveryScript, which calls the delivery function the bridge script
 * defined.
 */
#include "shell/page_bridge.hpp"

namespace pilvo::shell {
namespace {

// Pages see only the frozen global; the delivery function is how the host
// reaches the listeners. Answers travel as one JSON text so that a rejection
// reaches the page as a plain string, whatever the engine does with errors.
// The backend's channel expression goes between the two parts.
constexpr const char* kScriptStart = R"JS((() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__PILVO_SHELL__')) return;
  const post = )JS";
// The channel text sits between the two parts, so `post` holds its value; a non-function value
// leaves the page without the global.
constexpr const char* kScriptRest = R"JS(;
  if (typeof post !== 'function') return;
  const { stringify, parse } = JSON;
  const textOf = (error) => String(error && error.message !== undefined ? error.message : error);
  const listeners = new Map();
  let nextListener = 0;

  const invoke = (command, args) => {
    let sent;
    try {
      sent = post(stringify({ command: String(command), args: args === undefined ? {} : args }));
    } catch (error) {
      return Promise.reject(textOf(error));
    }
    return Promise.resolve(sent).then((text) => {
      const answer = parse(text);
      if (Object.prototype.hasOwnProperty.call(answer, 'error')) throw answer.error;
      return answer.value;
    }, (error) => { throw textOf(error); });
  };

  const listen = (event, handler) => {
    if (typeof handler !== 'function') return Promise.reject('Pendengar acara harus berupa fungsi');
    const name = String(event);
    const id = ++nextListener;
    if (!listeners.has(name)) listeners.set(name, new Map());
    listeners.get(name).set(id, handler);
    const unlisten = () => {
      const handlers = listeners.get(name);
      if (!handlers) return;
      handlers.delete(id);
      if (handlers.size === 0) listeners.delete(name);
    };
    return Promise.resolve(unlisten);
  };

  const deliver = (event, payload) => {
    const handlers = listeners.get(event);
    if (!handlers) return;
    for (const handler of [...handlers.values()]) {
      // One failing listener must not keep the event from the others; the
      // error is still reported to the console.
      try { handler({ event, payload }); } catch (error) { queueMicrotask(() => { throw error; }); }
    }
  };

  Object.defineProperty(window, '__PILVO_SHELL__', { value: Object.freeze({ invoke, listen }) });
  Object.defineProperty(window, '__PILVO_SHELL_DELIVER__', { value: deliver });
})();
)JS";

std::string scriptLiteral(const nlohmann::json& value) {
  // ASCII-only JSON is a valid script literal in every engine.
  return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// The channel is pasted unescaped, so it must be a complete script expression on its own.
std::string pageBridgeScript(std::string_view channel) {
  return kScriptStart + std::string(channel) + kScriptRest;
}

// Parsing without exceptions yields a discarded value on bad text, which fails is_object, so
// malformed input answers nullopt. "args" may be any JSON value, even null; only its presence is
// checked.
std::optional<CommandCall> parseCommandMessage(std::string_view message, const std::string& windowLabel) {
  const auto parsed = nlohmann::json::parse(message, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  const auto command = parsed.find("command");
  const auto arguments = parsed.find("args");
  if (command == parsed.end() || !command->is_string() || arguments == parsed.end()) return std::nullopt;
  return CommandCall{command->get<std::string>(), *arguments, windowLabel};
}

// Exactly one key is set; the page rejects when an own "error" property is present, otherwise
// resolves with "value".
std::string encodeOutcome(const CommandOutcome& outcome) {
  nlohmann::json answer;
  if (const auto* resolved = std::get_if<Resolved>(&outcome)) {
    answer["value"] = resolved->value;
  } else {
    answer["error"] = std::get<Rejected>(outcome).text;
  }
  return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The leading check makes the script do nothing on a page lacking the deliverer. Event "ready"
// with payload {"n":1} gives a call with ("ready", {"n":1}).
std::string eventDeliveryScript(const std::string& event, const nlohmann::json& payload) {
  return "window.__PILVO_SHELL_DELIVER__ && window.__PILVO_SHELL_DELIVER__(" + scriptLiteral(event) + ", " +
         scriptLiteral(payload) + ");";
}

}  // namespace pilvo::shell
