#pragma once

#include "shell/gtk/gobject_ref.hpp"
#include "shell/shell.hpp"
#include "shell/window.hpp"
#include "shell/window_options.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace pilvo::shell::gtk {

class GtkShell;

// The script message handler each window's page posts commands to, with a
// reply, and the page bridge's channel expression for it.
inline constexpr const char* kBridgeHandlerName = "pilvo";
extern const char* const kBridgeChannel;

// A GTK window holding one web view. The window owns its user-content
// manager, so every command message it receives is known to come from it.
// A view given as `processPeer` lends its web process to this window's page.
class WebWindow final : public Window {
 public:
  WebWindow(GtkShell& shell, WebKitWebContext* context, WebKitWebView* processPeer, const WindowOptions& options,
            const std::string& address);
  ~WebWindow() override;
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  const std::string& label() const override { return label_; }

  void minimize() override;
  void unminimize() override;
  bool isMinimized() const override;
  void maximize() override;
  void unmaximize() override;
  bool isMaximized() const override;
  void setFullscreen(bool fullscreen) override;
  bool isFullscreen() const override;
  void show() override;
  void hide() override;
  bool isVisible() const override;
  void setFocus() override;
  void requestClose() override;
  void startDragging() override;

  Position outerPosition() const override;
  Size outerSize() const override;
  double scaleFactor() const override;
  std::optional<Monitor> currentMonitor() const override;
  void setInnerSize(Size logical) override;
  void setOuterPosition(Position physical) override;

  void emit(const std::string& event, const nlohmann::json& payload) override;
  void evaluate(const std::string& functionBody, std::function<void(ScriptResult)> done) override;
  void reload() override;

  GtkWindow* gtkWindow() const { return GTK_WINDOW(window_.get()); }
  WebKitWebView* webView() const { return view_.get(); }

  // The label of the window showing this view, empty for a view that is not
  // a window's of the shell.
  static std::string labelOf(WebKitWebView* view);

 private:
  struct PressedButton {
    guint button = 0;
    gint rootX = 0;
    gint rootY = 0;
    guint32 time = 0;
  };

  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
  static void onDestroy(GtkWidget*, gpointer self);
  static gboolean onStateChanged(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean onFocusIn(GtkWidget* widget, GdkEventFocus*, gpointer self);
  static gboolean onButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean onButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean onMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
  static gboolean onCommand(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer self);
  static void onConsole(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self);
  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer self);

  // Holds the window at exactly this logical inner size.
  void fixSize(Size logical);
  void beginMoveIfDragged(double rootX, double rootY, guint32 time);
  GdkWindow* gdkWindow() const;

  GtkShell& shell_;
  std::string label_;
  std::string scheme_;
  GRef<WebKitUserContentManager> content_;
  GRef<GtkWidget> window_;
  GRef<WebKitWebView> view_;
  GdkWindowState state_ = GdkWindowState(0);
  std::optional<PressedButton> pressed_;  // the button held down on the page, if any
  bool dragArmed_ = false;                 // a move starts once that button drags
  bool fixedSize_ = false;                 // not resizable by the user
  std::optional<std::pair<gint, gint>> hiddenAt_;  // where it was when hidden
  bool destroyed_ = false;
};

}  // namespace pilvo::shell::gtk
