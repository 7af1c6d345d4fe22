#include "shell/gtk/web_window.hpp"

#include "shell/addresses.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/gtk/monitor.hpp"
#include "shell/page_bridge.hpp"
#include "shell/shell_error.hpp"

#include <gdk/gdkx.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <utility>

namespace pilvo::shell::gtk {

// Taken before any page script runs, so that a page cannot swap it.
const char* const kBridgeChannel = R"JS((() => {
    const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.pilvo;
    return handler && handler.postMessage.bind(handler);
  })())JS";

namespace {

// With console output on, each page's console, uncaught errors, failed loads
// and refusals by the security policy reach the program, which prints them
// marked with the window. Taken before any page script runs.
constexpr const char* kConsoleHandlerName = "pilvoConsole";
constexpr const char* kConsoleScript = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.pilvoConsole;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const send = (level, text) => { try { post(level + ' ' + text); } catch {} };
  const textOf = (value) => {
    if (typeof value === 'string') return value;
    if (value instanceof Error) return value.stack ? `${value}\n${value.stack}` : String(value);
    try { return JSON.stringify(value) ?? String(value); } catch { return String(value); }
  };
  for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
    const original = console[level].bind(console);
    console[level] = (...values) => {
      send(level, values.map(textOf).join(' '));
      original(...values);
    };
  }
  addEventListener('error', (event) => {
    if (event.target === window) send('error', `${textOf(event.error ?? event.message)} (${event.filename}:${event.lineno})`);
    else send('error', `Gagal memuat ${event.target.src || event.target.href || event.target.localName}`);
  }, true);
  addEventListener('unhandledrejection', (event) => send('error', `Penolakan tak tertangani: ${textOf(event.reason)}`));
  addEventListener('securitypolicyviolation', (event) => send('error', `Ditolak kebijakan keamanan: ${event.violatedDirective} ${event.blockedURI}`));
})();)JS";

// Behind a transparent window where no compositor runs: the companion's
// surface colour, so the window is a clean square instead of black.
constexpr GdkRGBA kOpaqueFallback{0.957, 0.969, 0.988, 1.0};

// A paintable window with an alpha channel keeps what its surface last held
// wherever the page now paints nothing: after a resize the face of an earlier
// size would show through. Every frame starts from full transparency.
gboolean clearToTransparent(GtkWidget*, cairo_t* cairo, gpointer) {
  cairo_save(cairo);
  cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cairo, 0, 0, 0, 0);
  cairo_paint(cairo);
  cairo_restore(cairo);
  return FALSE;
}

constexpr const char* kNotReady = "Jendela belum siap";
constexpr const char* kNoButtonHeld = "Tidak ada tombol tetikus yang sedang ditekan";
// Set on each window's view, so that a request of the scheme knows its window.
constexpr const char* kLabelKey = "pilvo-window-label";

// The page's answer object and the script context it must be made in.
class ScriptReply {
 public:
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(GRef<JSCContext>::retain(context)) {}
  ~ScriptReply() { webkit_script_message_reply_unref(reply_); }
  ScriptReply(const ScriptReply&) = delete;
  ScriptReply& operator=(const ScriptReply&) = delete;

  void send(const std::string& text) {
    auto value = GRef<JSCValue>::adopt(jsc_value_new_string(context_.get(), text.c_str()));
    webkit_script_message_reply_return_value(reply_, value.get());
  }

 private:
  WebKitScriptMessageReply* reply_;
  GRef<JSCContext> context_;
};

GRef<WebKitSettings> pageSettings(const ShellConfiguration& configuration) {
  const bool consoleToStandardOutput = configuration.consoleToStandardOutput;
  auto settings = GRef<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  webkit_settings_set_enable_html5_local_storage(settings.get(), TRUE);
  webkit_settings_set_enable_developer_extras(settings.get(), consoleToStandardOutput);
  if (!configuration.gpuCompositing) {
    webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  // navigator.storage (persist, estimate) is off by default in WebKitGTK.
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const std::string identifier = webkit_feature_get_identifier(feature);
    if (identifier == "StorageAPI" || identifier == "StorageAPIEstimate") {
      webkit_settings_set_feature_enabled(settings.get(), feature, TRUE);
    }
  }
  webkit_feature_list_unref(features);
  return settings;
}

guint32 serverTime(GdkWindow* window) {
  // Without a user event at hand, X11 window managers honour a focus request
  // only with a fresh server timestamp.
  if (window && GDK_IS_X11_WINDOW(window)) return gdk_x11_get_server_time(window);
  return GDK_CURRENT_TIME;
}

}  // namespace

WebWindow::WebWindow(GtkShell& shell, WebKitWebContext* context, WebKitWebView* processPeer,
                     const WindowOptions& options, const std::string& address)
    : shell_(shell), label_(options.label), scheme_(shell.configuration().scheme) {
  const auto& configuration = shell.configuration();
  content_ = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  WebKitUserScript* bridge =
      webkit_user_script_new(shell.bridgeScript().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_.get(), bridge);
  webkit_user_script_unref(bridge);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), kBridgeHandlerName,
                                                                          nullptr);
  g_signal_connect(content_.get(), "script-message-with-reply-received::pilvo", G_CALLBACK(onCommand), this);
  if (configuration.consoleToStandardOutput) {
    WebKitUserScript* console = webkit_user_script_new(kConsoleScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_.get(), console);
    webkit_user_script_unref(console);
    webkit_user_content_manager_register_script_message_handler(content_.get(), kConsoleHandlerName);
    g_signal_connect(content_.get(), "script-message-received::pilvoConsole", G_CALLBACK(onConsole), this);
  }

  const auto settings = pageSettings(configuration);
  // A related view takes its peer's context and web process instead of
  // starting a process of its own; the content manager and settings given
  // here stay this window's, so its commands still reach only this window.
  view_ = GRef<WebKitWebView>::sink(WEBKIT_WEB_VIEW(
      processPeer ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", processPeer, "user-content-manager",
                                 content_.get(), "settings", settings.get(), nullptr)
                  : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                 content_.get(), "settings", settings.get(), nullptr)));
  WebKitWebView* view = view_.get();
  g_object_set_data_full(G_OBJECT(view), kLabelKey, g_strdup(label_.c_str()), g_free);

  // GTK keeps its own reference to a toplevel until it is destroyed; ours
  // keeps the object valid for as long as this wrapper lives.
  window_ = GRef<GtkWidget>::retain(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWindow* window = gtkWindow();
  gtk_window_set_title(window, options.title.c_str());
  gtk_window_set_default_size(window, static_cast<gint>(options.innerSize.width),
                              static_cast<gint>(options.innerSize.height));
  if (options.minInnerSize) {
    // On the view rather than as window hints, so that a frame GTK draws
    // around it is not taken out of the minimum.
    gtk_widget_set_size_request(GTK_WIDGET(view), static_cast<gint>(options.minInnerSize->width),
                                static_cast<gint>(options.minInnerSize->height));
  }
  if (!options.decorations && options.shadow && options.resizable) {
    // No system title bar, but GTK's own frame: the shadow where a compositor
    // runs, and resize edges. An empty, never shown title bar asks for it.
    gtk_window_set_titlebar(window, gtk_event_box_new());
  } else {
    gtk_window_set_decorated(window, options.decorations);
  }
  if (options.resizable) {
    gtk_window_set_resizable(window, TRUE);
  } else {
    // A window GTK itself keeps from resizing takes at least the web view's
    // natural size (200 × 200); fixed size hints give it exactly its own.
    fixedSize_ = true;
    fixSize(options.innerSize);
  }
  gtk_window_set_keep_above(window, options.alwaysOnTop);
  gtk_window_set_skip_taskbar_hint(window, options.skipTaskbar);
  gtk_window_set_skip_pager_hint(window, options.skipTaskbar);
  gtk_window_set_focus_on_map(window, options.focused);
  if (options.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(window_.get());
    GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
    // Without a compositor an alpha channel would show as black.
    if (visual && gdk_screen_is_composited(screen)) {
      gtk_widget_set_visual(window_.get(), visual);
      gtk_widget_set_app_paintable(window_.get(), TRUE);
      g_signal_connect(window, "draw", G_CALLBACK(clearToTransparent), nullptr);
      const GdkRGBA clear{0, 0, 0, 0};
      webkit_web_view_set_background_color(view, &clear);
    } else {
      webkit_web_view_set_background_color(view, &kOpaqueFallback);
    }
  }

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  // Keys reach the page from the start, without a click into it first.
  gtk_widget_grab_focus(GTK_WIDGET(view));

  g_signal_connect(window, "delete-event", G_CALLBACK(onDelete), this);
  g_signal_connect(window, "destroy", G_CALLBACK(onDestroy), this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(onStateChanged), this);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(onFocusIn), this);
  g_signal_connect(view, "button-press-event", G_CALLBACK(onButtonPress), this);
  g_signal_connect(view, "button-release-event", G_CALLBACK(onButtonRelease), this);
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(onMotion), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view, "create", G_CALLBACK(onCreate), this);

  webkit_web_view_load_uri(view, address.c_str());
  if (options.visible) {
    if (options.focused) {
      gtk_window_present(window);
    } else {
      gtk_widget_show(window_.get());
    }
  }
}

WebWindow::~WebWindow() {
  // No signal may reach this object once it is gone.
  g_signal_handlers_disconnect_by_data(content_.get(), this);
  g_signal_handlers_disconnect_by_data(window_.get(), this);
  g_signal_handlers_disconnect_by_data(view_.get(), this);
  if (!destroyed_) gtk_widget_destroy(window_.get());
}

gboolean WebWindow::onDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto& self = *static_cast<WebWindow*>(data);
  return self.shell_.closeRequested(self) == CloseDecision::Cancel ? TRUE : FALSE;
}

void WebWindow::onDestroy(GtkWidget*, gpointer data) {
  auto& self = *static_cast<WebWindow*>(data);
  self.destroyed_ = true;
  self.shell_.windowDestroyed(self);  // deletes self
}

gboolean WebWindow::onStateChanged(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  static_cast<WebWindow*>(data)->state_ = event->new_window_state;
  return FALSE;
}

gboolean WebWindow::onFocusIn(GtkWidget* widget, GdkEventFocus*, gpointer) {
  gtk_window_set_urgency_hint(GTK_WINDOW(widget), FALSE);  // the user has come
  return FALSE;
}

gboolean WebWindow::onButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& self = *static_cast<WebWindow*>(data);
  if (event->type == GDK_BUTTON_PRESS) {
    self.pressed_ = PressedButton{event->button, static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                                  event->time};
  }
  self.dragArmed_ = false;
  return FALSE;  // the page gets every press
}

gboolean WebWindow::onButtonRelease(GtkWidget*, GdkEventButton*, gpointer data) {
  auto& self = *static_cast<WebWindow*>(data);
  self.pressed_.reset();
  self.dragArmed_ = false;
  return FALSE;
}

gboolean WebWindow::onMotion(GtkWidget*, GdkEventMotion* event, gpointer data) {
  auto& self = *static_cast<WebWindow*>(data);
  if (self.dragArmed_ && self.pressed_) self.beginMoveIfDragged(event->x_root, event->y_root, event->time);
  return FALSE;
}

// The move starts once the pointer has travelled past the drag threshold, so a
// click or double click on a drag region still reaches the page whole.
void WebWindow::beginMoveIfDragged(double rootX, double rootY, guint32 time) {
  if (!gtk_drag_check_threshold(GTK_WIDGET(view_.get()), pressed_->rootX, pressed_->rootY, static_cast<gint>(rootX),
                                static_cast<gint>(rootY))) {
    return;
  }
  dragArmed_ = false;
  gtk_window_begin_move_drag(gtkWindow(), static_cast<gint>(pressed_->button), static_cast<gint>(rootX),
                             static_cast<gint>(rootY), time);
  g_debug("window move started in %s", label_.c_str());
  pressed_.reset();  // the window manager has the pointer now; no release reaches us
}

gboolean WebWindow::onCommand(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                              gpointer data) {
  auto& self = *static_cast<WebWindow*>(data);
  auto held = std::make_shared<ScriptReply>(reply, jsc_value_get_context(message));
  const auto answer = [held](std::string text) {
    postToMainLoop([held, text = std::move(text)] { held->send(text); });
  };
  if (!jsc_value_is_string(message)) {
    self.shell_.commandMessage(self, std::nullopt, answer);
    return TRUE;
  }
  GCharPtr text(jsc_value_to_string(message));
  self.shell_.commandMessage(self, std::string_view(text.get()), answer);
  return TRUE;
}

void WebWindow::onConsole(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto& self = *static_cast<WebWindow*>(data);
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(message)) return;
  GCharPtr text(jsc_value_to_string(message));
  const std::string_view line(text.get());
  const auto space = line.find(' ');
  const auto level = line.substr(0, space);
  const auto body = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
  std::cout << "[" << self.label_ << "] " << level << ": " << body << std::endl;
}

void WebWindow::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto& self = *static_cast<WebWindow*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  self.shell_.pageLoaded(self, uri ? uri : "");
}

gboolean WebWindow::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
  auto& self = *static_cast<WebWindow*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // The window shows our documents only; nothing navigates it elsewhere.
  if (uri && mayNavigateTo(self.scheme_, uri)) {
    webkit_policy_decision_use(decision);
  } else {
    g_debug("navigation refused in %s: %s", self.label_.c_str(), uri ? uri : "");
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

GtkWidget* WebWindow::onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

std::string WebWindow::labelOf(WebKitWebView* view) {
  const auto* label = view ? static_cast<const char*>(g_object_get_data(G_OBJECT(view), kLabelKey)) : nullptr;
  return label ? label : "";
}

GdkWindow* WebWindow::gdkWindow() const {
  GdkWindow* window = gtk_widget_get_window(window_.get());
  if (!window) throw ShellError(kNotReady);
  return window;
}

void WebWindow::minimize() {
  gtk_window_iconify(gtkWindow());
  state_ = GdkWindowState(state_ | GDK_WINDOW_STATE_ICONIFIED);
}

void WebWindow::unminimize() {
  gtk_window_deiconify(gtkWindow());
  state_ = GdkWindowState(state_ & ~GDK_WINDOW_STATE_ICONIFIED);
}

bool WebWindow::isMinimized() const { return state_ & GDK_WINDOW_STATE_ICONIFIED; }

// The state is updated at once as well as when the window manager confirms,
// so that a toggle asked twice in a row reads the state it asked for.
void WebWindow::maximize() {
  gtk_window_maximize(gtkWindow());
  state_ = GdkWindowState(state_ | GDK_WINDOW_STATE_MAXIMIZED);
}

void WebWindow::unmaximize() {
  gtk_window_unmaximize(gtkWindow());
  state_ = GdkWindowState(state_ & ~GDK_WINDOW_STATE_MAXIMIZED);
}

bool WebWindow::isMaximized() const { return state_ & GDK_WINDOW_STATE_MAXIMIZED; }

void WebWindow::setFullscreen(bool fullscreen) {
  if (fullscreen) {
    gtk_window_fullscreen(gtkWindow());
    state_ = GdkWindowState(state_ | GDK_WINDOW_STATE_FULLSCREEN);
  } else {
    gtk_window_unfullscreen(gtkWindow());
    state_ = GdkWindowState(state_ & ~GDK_WINDOW_STATE_FULLSCREEN);
  }
}

bool WebWindow::isFullscreen() const { return state_ & GDK_WINDOW_STATE_FULLSCREEN; }

void WebWindow::show() {
  // The window manager would place a window shown again as if it were new.
  if (hiddenAt_) gtk_window_move(gtkWindow(), hiddenAt_->first, hiddenAt_->second);
  hiddenAt_.reset();
  gtk_widget_show(window_.get());
}

void WebWindow::hide() {
  if (gtk_widget_get_visible(window_.get())) {
    gint x = 0, y = 0;
    gtk_window_get_position(gtkWindow(), &x, &y);
    hiddenAt_ = std::make_pair(x, y);
  }
  gtk_widget_hide(window_.get());
}

bool WebWindow::isVisible() const { return gtk_widget_get_visible(window_.get()); }

void WebWindow::setFocus() {
  // Focusing a minimised window asks for attention instead of restoring it:
  // on X11, activating a window would un-minimise it.
  if (isMinimized()) {
    gtk_window_set_urgency_hint(gtkWindow(), TRUE);
    return;
  }
  gtk_window_present_with_time(gtkWindow(), serverTime(gtk_widget_get_window(window_.get())));
}

void WebWindow::requestClose() { gtk_window_close(gtkWindow()); }

void WebWindow::startDragging() {
  if (!pressed_) throw ShellError(kNoButtonHeld);
  gdkWindow();  // a window that is not on screen cannot be moved
  dragArmed_ = true;
  g_debug("window move armed in %s", label_.c_str());
}

Position WebWindow::outerPosition() const {
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdkWindow(), &frame);
  const double scale = scaleFactor();
  return {static_cast<std::int64_t>(std::lround(frame.x * scale)), static_cast<std::int64_t>(std::lround(frame.y * scale))};
}

Size WebWindow::outerSize() const {
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdkWindow(), &frame);
  const double scale = scaleFactor();
  return {static_cast<std::int64_t>(std::lround(frame.width * scale)),
          static_cast<std::int64_t>(std::lround(frame.height * scale))};
}

double WebWindow::scaleFactor() const { return gtk_widget_get_scale_factor(window_.get()); }

std::optional<Monitor> WebWindow::currentMonitor() const {
  GdkWindow* window = gdkWindow();
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(window), window);
  if (!monitor) return std::nullopt;
  return physicalMonitor(monitor);
}

void WebWindow::setInnerSize(Size logical) {
  if (fixedSize_) fixSize(logical);
  gtk_window_resize(gtkWindow(), static_cast<gint>(logical.width), static_cast<gint>(logical.height));
}

void WebWindow::fixSize(Size logical) {
  GdkGeometry hints{};
  hints.min_width = hints.max_width = static_cast<gint>(logical.width);
  hints.min_height = hints.max_height = static_cast<gint>(logical.height);
  gtk_window_set_geometry_hints(gtkWindow(), nullptr, &hints, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

void WebWindow::setOuterPosition(Position physical) {
  const double scale = scaleFactor();
  gtk_window_move(gtkWindow(), static_cast<gint>(std::floor(physical.x / scale)),
                  static_cast<gint>(std::floor(physical.y / scale)));
}

void WebWindow::emit(const std::string& event, const nlohmann::json& payload) {
  if (destroyed_) throw ShellError(kNotReady);
  webkit_web_view_evaluate_javascript(view_.get(), eventDeliveryScript(event, payload).c_str(), -1, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void WebWindow::evaluate(const std::string& functionBody, std::function<void(ScriptResult)> done) {
  if (destroyed_) throw ShellError(kNotReady);
  using Done = std::function<void(ScriptResult)>;
  auto owned = std::make_unique<Done>(std::move(done));
  webkit_web_view_call_async_javascript_function(
      view_.get(), functionBody.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> done(static_cast<Done*>(data));
        GErrorPtr error;
        auto value = GRef<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, out(error)));
        if (!*done) return;
        if (!value) {
          (*done)(ScriptError{error ? error->message : "skrip gagal"});
          return;
        }
        if (jsc_value_is_undefined(value.get())) {
          (*done)(nlohmann::json());
          return;
        }
        GCharPtr json(jsc_value_to_json(value.get(), 0));
        (*done)(json ? nlohmann::json::parse(json.get(), nullptr, false) : nlohmann::json());
      },
      owned.release());
}

void WebWindow::reload() {
  if (!destroyed_) webkit_web_view_reload(view_.get());
}

}  // namespace pilvo::shell::gtk
