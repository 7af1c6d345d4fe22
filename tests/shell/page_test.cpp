// The page side of the shell in a real WebKitGTK window: documents from the
// table under the policy, the facilities the interface relies on, the
// command bridge and the event channel.
#include "desktop/identity.hpp"
#include "desktop/main_window_rules.hpp"
#include "shell_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace pilvo::testing {
namespace {

using nlohmann::json;

// The page's Web Crypto result is compared with this value, and the PIN record in the command test
// uses it as the stored hash, so one digest checks both sides.
const std::string kHash100k = "tIFsGwiFLIYn0OKhUxTzYov4DnH6Yj8p5AMr6pTT0xw=";  // PIN 246810, salt 00..0f

// Takes the first 'nonce-…' source in a policy: "script-src 'nonce-abc'" gives "abc". With no
// nonce it gives "", which the non-empty checks below catch.
std::string nonceOf(const std::string& policy) {
  std::smatch match;
  return std::regex_search(policy, match, std::regex("'nonce-([^']+)'")) ? match[1].str() : "";
}

TEST(DesktopPage, LoadsFromTheTableUnderThePolicyWithTheFacilitiesTheInterfaceNeeds) {
  ShellSession session(desktopShellFixture());
  auto& main = session.openMain();

  // The page's module may still be running when the load hook fires on a busy machine.
  const auto facilities = evaluateJson(
      main, "while (!window.facilities) await new Promise((resolve) => setTimeout(resolve, 10));"
            " return await window.facilities;");
  EXPECT_EQ(facilities["origin"], "pilvo://localhost");
  EXPECT_EQ(facilities["secureContext"], true);
  EXPECT_EQ(facilities["moduleImport"], "modul dimuat");
  EXPECT_EQ(facilities["localStorage"], "tersimpan");
  EXPECT_EQ(facilities["sessionStorage"], "sesi");
  EXPECT_EQ(facilities["indexedDB"], 42);
  EXPECT_EQ(facilities["randomUUID"], true);
  EXPECT_EQ(facilities["sha256"], "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(facilities["pbkdf2"], kHash100k) << "Web Crypto and the native verifier must agree";
  EXPECT_EQ(facilities["storageEstimate"], "number");
  EXPECT_EQ(facilities["fetchJson"]["body"], json({{"ok", true}}));
  EXPECT_EQ(facilities["fetchJson"]["type"].get<std::string>().rfind("application/json", 0), 0u)
      << facilities["fetchJson"];
  EXPECT_EQ(facilities["worker"], 42);

  const auto policies = facilities["policies"];
  // Exactly two entries are required; the nonce comparison below indexes both. ASSERT ends the
  // test on any other shape.
  ASSERT_TRUE(policies.is_array() && policies.size() == 2) << policies;
  for (const auto& policy : policies) {
    ASSERT_TRUE(policy.is_string()) << policies;
    // The pages' own origin carries the local API; commands need no source.
    EXPECT_EQ(policy.get<std::string>().rfind("base-uri 'self'; connect-src 'self' https://*.supabase.co", 0), 0u)
        << policy;
    EXPECT_NE(policy.get<std::string>().find("script-src 'self' 'sha256-"), std::string::npos) << policy;
  }
  EXPECT_NE(nonceOf(policies[0]), "");
  EXPECT_NE(nonceOf(policies[0]), nonceOf(policies[1])) << "every response has its own nonce";

  // The page reports what it recorded while starting. `replaced` tries to overwrite the bridge
  // inside try, so a TypeError thrown by a frozen or read-only global does not fail the script.
  // True would mean the assignment took effect.
  const auto page = evaluateJson(main, R"JS(
    return {
      shellAtFirstScript: window.shellAtFirstScript,
      injectedRan: window.injectedRan === true,
      evalRan: window.evalRan,
      violations: window.violations,
      frozen: Object.isFrozen(window.__PILVO_SHELL__),
      replaced: (() => { try { window.__PILVO_SHELL__ = null; } catch {} return window.__PILVO_SHELL__ === null; })(),
    };
  )JS");
  EXPECT_EQ(page["shellAtFirstScript"], "object") << "the bridge exists before the page's first script";
  EXPECT_EQ(page["injectedRan"], false) << "an inline script without a digest is blocked";
  EXPECT_EQ(page["evalRan"], false);
  const auto violations = page["violations"].get<std::vector<std::string>>();
  // One script-src violation is enough; other recorded violations are not checked.
  EXPECT_TRUE(std::any_of(violations.begin(), violations.end(),
                          [](const std::string& directive) { return directive.rfind("script-src", 0) == 0; }))
      << page["violations"];
  EXPECT_EQ(page["frozen"], true);
  EXPECT_EQ(page["replaced"], false);
}

// Each outcome as the page sees it: {value} or {reason, type}.
constexpr const char* kSettle =
    "const settle = (promise) => promise.then((value) => ({ value }), (reason) => ({ reason, type: typeof reason }));\n"
    "const invoke = (command, args) => settle(window.__PILVO_SHELL__.invoke(command, args));\n";

// The shape `settle` produces for a rejected promise. Type "string" shows the bridge rejects with
// plain text rather than Error objects.
json rejection(const std::string& text) { return {{"reason", text}, {"type", "string"}}; }
json value(const json& answer) { return {{"value", answer}}; }

TEST(DesktopPage, CommandsKnowTheCallingWindowAndRejectWithPlainText) {
  ShellSession session(desktopShellFixture());
  auto& main = session.openMain();
  auto& companion = session.open(companionWindowOptions());
  // session.loads entries read "label url". Waiting for exactly one companion load makes sure its
  // page exists before scripts run in it.
  ASSERT_TRUE(pumpUntil([&] {
    return std::count(session.loads.begin(), session.loads.end(), "companion pilvo://localhost/companion.html") == 1;
  }));

  // Spliced into each JS object literal as the stored PIN record. The `missing` call leaves it
  // out, so the salt argument is absent.
  const std::string record = R"(salt: 'AAECAwQFBgcICQoLDA0ODw==', hash: ')" + kHash100k + "', iterations: 100000";
  const auto fromMain = evaluateJson(main, std::string(kSettle) + R"JS(
    return {
      platform: await invoke('native_platform'),
      version: await invoke('native_app_version'),
      right: await invoke('native_verify_pin', { pin: '246810', )JS" + record + R"JS( }),
      wrong: await invoke('native_verify_pin', { pin: '246811', )JS" + record + R"JS( }),
      short: await invoke('native_verify_pin', { pin: '24681', )JS" + record + R"JS( }),
      missing: await invoke('native_verify_pin', { pin: '246810' }),
      unknown: await invoke('native_nothing'),
      unserialisable: await invoke('native_platform', { big: 1n }),
      raw: await window.webkit.messageHandlers.pilvo.postMessage('bukan perintah'),
    };
  )JS");
  EXPECT_EQ(fromMain["platform"], value("linux"));
  EXPECT_EQ(fromMain["version"], value("0.37.34"));
  EXPECT_EQ(fromMain["right"], value(true));
  EXPECT_EQ(fromMain["wrong"], value(false));
  // A five-digit PIN is rejected as invalid input rather than answered false.
  EXPECT_EQ(fromMain["short"], rejection("Data PIN tidak valid"));
  EXPECT_EQ(fromMain["missing"], rejection("Argumen salt untuk perintah native_verify_pin tidak ada"));
  EXPECT_EQ(fromMain["unknown"], rejection("Perintah tidak dikenal: native_nothing"));
  // A BigInt argument cannot be serialised. Only the rejection's type is fixed, not its wording.
  EXPECT_EQ(fromMain["unserialisable"]["type"], "string");
  // Posting straight to the message handler, past invoke, resolves with a JSON error string
  // instead of rejecting.
  EXPECT_EQ(json::parse(fromMain["raw"].get<std::string>()), json({{"error", "Pesan perintah tidak valid"}}));

  const auto fromCompanion = evaluateJson(companion, std::string(kSettle) + R"JS(
    return {
      version: await invoke('native_app_version'),
      pin: await invoke('native_verify_pin', { pin: '246810', )JS" + record + R"JS( }),
      fullscreen: await invoke('native_toggle_fullscreen'),
      update: await invoke('native_install_update', { expectedVersion: '0.37.35' }),
    };
  )JS");
  EXPECT_EQ(fromCompanion["version"], value("0.37.34"));
  // The companion can read the version, but PIN checks, fullscreen and updates are refused for
  // that window.
  EXPECT_EQ(fromCompanion["pin"], rejection("Jendela tidak diizinkan"));
  EXPECT_EQ(fromCompanion["fullscreen"], rejection("Jendela tidak diizinkan"));
  EXPECT_EQ(fromCompanion["update"], rejection("Jendela tidak diizinkan"));
}

TEST(DesktopPage, EventsReachTheListenersOfTheLabelledWindowOnly) {
  ShellSession session(desktopShellFixture());
  auto& main = session.openMain();
  auto& companion = session.open(companionWindowOptions());
  ASSERT_TRUE(pumpUntil([&] {
    return std::count(session.loads.begin(), session.loads.end(), "companion pilvo://localhost/companion.html") == 1;
  }));

  // Run in both windows: it adds a collecting listener whose unsubscribe function is kept, a
  // listener that throws on the same event, and a listener for marks.
  const char* listen = R"JS(
    window.received = [];
    window.unlisten = await window.__PILVO_SHELL__.listen('pilvo:uji', (event) => window.received.push(event));
    await window.__PILVO_SHELL__.listen('pilvo:uji', () => { throw new Error('satu pendengar gagal'); });
    window.marks = [];
    await window.__PILVO_SHELL__.listen('pilvo:tanda', (event) => window.marks.push(event.payload));
    return typeof window.unlisten;
  )JS";
  ASSERT_EQ(evaluateJson(main, listen), "function");
  ASSERT_EQ(evaluateJson(companion, listen), "function");

  // The payload mixes a quote, a backslash, a closing script tag, U+2028, an emoji outside the
  // BMP, a fraction and nested null and false. These are characters that need care when a value is
  // written into script text.
  const json payload = {{"action", "chat"},
                        {"message", "kutip \" dan \\ dan </script> dan \u2028 baris dan 🙂"},
                        {"level", 0.25},
                        {"nested", {{"list", {1, nullptr, false}}}}};
  // Main gets both events; the companion gets only a mark. So anything the companion receives
  // under pilvo:uji would have leaked from main.
  main.emit("pilvo:uji", payload);
  main.emit("pilvo:tanda", "satu");
  companion.emit("pilvo:tanda", "pendamping");
  // Events to one window arrive in order, so a later mark tells that the
  // earlier events have been handled.
  const char* waitForMark = R"JS(
    while (window.marks.length === 0) await new Promise((resolve) => setTimeout(resolve, 10));
    return { received: window.received, marks: window.marks };
  )JS";
  const auto inMain = evaluateJson(main, waitForMark);
  EXPECT_EQ(inMain["received"], json::array({{{"event", "pilvo:uji"}, {"payload", payload}}}))
      << "a failing listener does not keep the event from the others";
  const auto inCompanion = evaluateJson(companion, waitForMark);
  EXPECT_EQ(inCompanion["received"], json::array());
  EXPECT_EQ(inCompanion["marks"], json::array({"pendamping"}));

  // Only the collecting listener is removed. Clearing marks makes the next wait hold until the new
  // mark "dua" arrives.
  evaluateJson(main, "window.unlisten(); window.marks = []; return null;");
  main.emit("pilvo:uji", payload);
  main.emit("pilvo:tanda", "dua");
  // received still holds just the first delivery.
  EXPECT_EQ(evaluateJson(main, waitForMark)["received"].size(), 1u) << "no delivery after unlisten";
}

TEST(DesktopPage, TheCacheResetRunsOncePerSessionAndClearsOnlyPilvoCaches) {
  ShellSession session(desktopShellFixture());
  auto& main = session.openMain();
  // Opening loads the index twice: the reset answers "reloading" once, then "current" after the
  // reload.
  EXPECT_EQ(session.loads, (std::vector<std::string>(2, "main pilvo://localhost/index.html")));
  EXPECT_EQ(session.resetAnswers, (std::vector<std::string>{"reloading", "current"}));

  // A page of an older web deployment left its caches, and the session is new.
  evaluateJson(main, R"JS(
    for (const name of ['pilvo-v0.37.33-ui068', 'pilvo-shared-target', 'milik-lain']) await caches.open(name);
    sessionStorage.removeItem('pilvo-native-cache-version');
    setTimeout(() => location.reload());
    return null;
  )JS");
  // Waits for the second "current" answer, so the reload cycle set off by the script has finished.
  ASSERT_TRUE(session.waitForResetAnswer("current", 2));
  EXPECT_EQ(session.resetAnswers, (std::vector<std::string>{"reloading", "current", "reloading", "current"}));
  // The page's own reload and the reset's reload add two loads to the first two.
  EXPECT_EQ(session.loads.size(), 4u);
  // The two pilvo- caches are gone and the unrelated one is kept. The session key is written back
  // as the app version.
  EXPECT_EQ(evaluateJson(main, "return { caches: await caches.keys(), key: sessionStorage.getItem('pilvo-native-cache-version') };"),
            json({{"caches", {"milik-lain"}}, {"key", "0.37.34"}}));
}

TEST(DesktopPage, ALaterLaunchShowsAHiddenMainWindowButLeavesAMinimisedOneMinimised) {
  ShellSession session(desktopShellFixture());
  auto& main = session.openMain();
  // dynamic_cast to a reference throws std::bad_cast if this window is not a WebWindow.
  auto* toplevel = GTK_WIDGET(dynamic_cast<shell::gtk::WebWindow&>(main).gtkWindow());
  const auto state = [&] { return gdk_window_get_state(gtk_widget_get_window(toplevel)); };

  main.hide();
  // The window must really be unmapped before the second launch, or the hidden case would not be
  // exercised.
  ASSERT_TRUE(pumpUntil([&] { return !gtk_widget_get_mapped(toplevel); }));
  showMainWindowOnSecondLaunch(session.shell(), {});
  // Being mapped is not enough; focus shows that the window was brought forward.
  ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(toplevel) && (state() & GDK_WINDOW_STATE_FOCUSED); }));

  main.minimize();
  ASSERT_TRUE(pumpUntil([&] { return (state() & GDK_WINDOW_STATE_ICONIFIED) != 0; }));
  showMainWindowOnSecondLaunch(session.shell(), {});
  // Checked without pumping: the hint is set synchronously by the call.
  EXPECT_TRUE(gtk_window_get_urgency_hint(GTK_WINDOW(toplevel))) << "it asks for attention instead";
  // Once the window manager shows that it has taken the request for
  // attention, the window is still minimised.
  const auto xid = xidOf(toplevel);
  const auto windowManagerState = [&] { return netWmState(xid); };
  ASSERT_TRUE(pumpUntil([&] { return windowManagerState().count("_NET_WM_STATE_DEMANDS_ATTENTION") == 1; }));
  // Checked only after the attention state appears, so a window manager that had restored the
  // window would already show it.
  EXPECT_EQ(windowManagerState().count("_NET_WM_STATE_HIDDEN"), 1u);
  EXPECT_TRUE(state() & GDK_WINDOW_STATE_ICONIFIED);
}

TEST(DesktopPage, ClosingMainWhileTheCompanionExistsOnlyHidesIt) {
  ShellSession session(desktopShellFixture());
  auto& main = session.openMain();
  auto& companion = session.open(companionWindowOptions());
  companion.show();  // as its page's ready call does
  ASSERT_TRUE(pumpUntil([&] { return main.isVisible() && companion.isVisible(); }));

  // Closing main while the companion exists only hides it.
  evaluateJson(main, "return await window.__PILVO_SHELL__.invoke('native_close');");
  ASSERT_TRUE(pumpUntil([&] { return !main.isVisible(); }));
  // The same object is still registered, so main was hidden and not destroyed.
  EXPECT_EQ(session.shell().findWindow("main"), &main);
  EXPECT_FALSE(session.shell().exitRequested());

  companion.requestClose();
  // Closing the companion destroys it, unlike main.
  ASSERT_TRUE(pumpUntil([&] { return session.shell().findWindow("companion") == nullptr; }));
  EXPECT_FALSE(session.shell().exitRequested()) << "the hidden main window is still open";
  main.requestClose();
  // Closing the last window, the hidden main, requests exit with code 0.
  ASSERT_TRUE(pumpUntil([&] { return session.shell().exitRequested(); }));
  EXPECT_EQ(session.shell().exitCode(), 0);
}

}  // namespace
}  // namespace pilvo::testing
