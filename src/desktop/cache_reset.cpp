/*
 * Builds the page script that clears stale service workers and "pilvo-" caches once per session
 * and version, then runs it in the main window. The hook passes on the script's string answer, or
 * an error message, to an optional callback.
 */
#include "desktop/cache_reset.hpp"

#include "build_info.hpp"
#include "desktop/identity.hpp"

#include <nlohmann/json.hpp>

#include <glib.h>

namespace pilvo {

std::string cacheResetScript(const std::string& version) {
  // Both values are JSON-encoded, so they become valid JavaScript string literals whatever
  // characters they hold.
  const std::string key = nlohmann::json(kCacheVersionKey).dump();
  const std::string value = nlohmann::json(version).dump();
  // The version is stored before the reset starts, so after the reload the script finds it and
  // answers 'current' instead of resetting again.
  return "const key = " + key + ", version = " + value + R"JS(;
try {
  if (sessionStorage.getItem(key) === version) return 'current';
  sessionStorage.setItem(key, version);
} catch {
  return 'unavailable';  // without session storage the reset could never end
}
const workers = (async () => {
  if (!navigator.serviceWorker || !navigator.serviceWorker.getRegistrations) return;
  const registrations = await navigator.serviceWorker.getRegistrations();
  await Promise.allSettled(registrations.map((registration) => registration.unregister()));
})();
const stores = (async () => {
  if (!globalThis.caches) return;
  const names = await caches.keys();
  await Promise.allSettled(names.filter((name) => name.startsWith('pilvo-')).map((name) => caches.delete(name)));
})();
await Promise.allSettled([workers, stores]);
location.reload();
return 'reloading';
)JS";
}

void resetCachesOnLoad(shell::Window& window, std::function<void(const std::string&)> done) {
  // Other windows are left alone, and done is not called for them.
  if (window.label() != kMainWindow) return;
  window.evaluate(cacheResetScript(kVersion), [done = std::move(done)](const shell::ScriptResult& result) {
    std::string answer;
    // A string result is the script's answer, and an error becomes "error: <message>"; any other
    // result leaves the answer empty.
    if (const auto* value = std::get_if<nlohmann::json>(&result); value && value->is_string()) {
      answer = value->get<std::string>();
    } else if (const auto* error = std::get_if<shell::ScriptError>(&result)) {
      answer = "error: " + error->message;
    }
    g_debug("cache reset in main: %s", answer.c_str());
    if (done) done(answer);
  });
}

}  // namespace pilvo
