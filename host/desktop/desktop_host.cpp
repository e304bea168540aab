/*
 * Builds the GTK window with its WebKit view, carries text between the page and a BridgeSession,
 * and keeps the window's geometry in a cache that is written to disk. createMainWindow wires the
 * parts together through GLib signals that carry plain host or keeper pointers, so both objects
 * must stay alive while those signals can fire. Page text enters through receiveScriptMessage and
 * replies leave through deliverToPage. A close request updates the window's record first, then
 * hands the quit step to the caller's handler. WindowStateKeeper::load has to run before
 * createMainWindow, because restoring reads the cache.
 */
#include "host/desktop/desktop_host.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

#include "common/json.h"
#include "common/key_value_store.h"
#include "common/log.h"
#include "host/bridge/bridge_session.h"
#include "host/content_security_policy.h"
#include "host/desktop/content_scheme.h"
#include "host/desktop/file_chooser.h"
#include "host/embedded_content.h"
#include "host/embedded_data.h"
#include "host/resource_table.h"

namespace penlore::host {

namespace {

// GTK reports logical pixels; multiplying by the scale factor stores device pixels, so a 1200x800
// window at scale 2 is recorded as 2400x1600. GTK 3 has no getter for the minimised or fullscreen
// state, so the caller passes them in.
WindowSnapshot snapshotOf(GtkWidget* widget, bool minimized, bool fullscreen) {
  GtkWindow* window = GTK_WINDOW(widget);
  const int scale = gtk_widget_get_scale_factor(widget);
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(window, &width, &height);
  gtk_window_get_position(window, &x, &y);
  WindowSnapshot s;
  // A negative size would wrap to a huge value in the unsigned field, hence the clamp to 0 before
  // the cast.
  s.width = static_cast<std::uint32_t>(std::max(0, width * scale));
  s.height = static_cast<std::uint32_t>(std::max(0, height * scale));
  s.x = x * scale;
  s.y = y * scale;
  s.maximized = gtk_window_is_maximized(window);
  s.minimized = minimized;
  s.visible = gtk_widget_get_visible(widget);
  s.decorated = gtk_window_get_decorated(window);
  s.fullscreen = fullscreen;
  return s;
}

// Uses the same scaling as snapshotOf, with the monitor's own factor, so that planRestore can
// compare saved positions with these rectangles.
std::vector<MonitorRect> monitorsOf(GtkWidget* widget) {
  std::vector<MonitorRect> monitors;
  GdkDisplay* display = gtk_widget_get_display(widget);
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle geometry;
    gdk_monitor_get_geometry(monitor, &geometry);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    monitors.push_back({geometry.x * scale, geometry.y * scale, geometry.width * scale,
                        geometry.height * scale});
  }
  return monitors;
}

std::string randomSecret() {
  // Letters and digits only, so it can sit in a JavaScript string without escaping.
  std::string secret;
  // A nonce of 16 bytes is 24 base64 characters, two of them padding, so two nonces give 44 useful
  // ones. Dropping "+" and "/" normally leaves far more than the 24 wanted; if fewer remained,
  // substr would return what there is.
  for (char c : generateNonce() + generateNonce()) {
    if (std::isalnum(static_cast<unsigned char>(c))) secret += c;
  }
  return secret.substr(0, 24);
}

}  // namespace

// Context of one configure-event connection. It holds its own copy of the label, so the caller's
// string may go away after track returns.
struct WindowStateSignals {
  WindowStateKeeper* keeper;
  std::string label;
};

// ---------------------------------------------------------------------------------------------
// Window state

WindowStateKeeper::WindowStateKeeper(std::filesystem::path configDirectory, std::uint32_t flags)
    : directory_(std::move(configDirectory)), flags_(flags) {}

// Replaces the whole cache, so a call after restore would discard the records made or changed
// since then.
void WindowStateKeeper::load() {
  std::lock_guard lock(cacheLock_);
  auto text = common::readFile(file());
  cache_ = text ? parseWindowState(text.value()) : WindowStateCache{};
}

// The cache lock is held just long enough to copy the record or store a new one, not during the
// GTK calls. The widget is also entered in windows_, which is how save finds it later.
void WindowStateKeeper::restore(GtkWidget* widget, const std::string& label) {
  std::lock_guard guard(restoreGuard_);
  windows_[label] = widget;
  GtkWindow* window = GTK_WINDOW(widget);
  std::optional<WindowStateRecord> saved;
  {
    std::lock_guard lock(cacheLock_);
    if (auto found = cache_.find(label); found != cache_.end()) saved = found->second;
  }
  const RestorePlan plan = planRestore(saved, monitorsOf(widget), flags_);
  // Without a usable saved state the window appears as it is and its current geometry becomes the
  // record. This entry is needed: onMoved and updateFromWindow change existing records but add
  // none, so without it a first launch would have nothing to save.
  if (!plan.useSavedState) {
    {
      std::lock_guard lock(cacheLock_);
      cache_[label] = recordFromWindow(snapshotOf(widget, false, false));
    }
    gtk_widget_show_all(widget);
    gtk_window_present(window);
    return;
  }
  // The plan is in device pixels and GTK expects logical ones, so the scaling of snapshotOf is
  // undone here: 2400x1600 at scale 2 becomes 1200x800. The division drops fractions.
  const int scale = gtk_widget_get_scale_factor(widget);
  gtk_window_set_decorated(window, plan.decorated);
  if (plan.moveTo) gtk_window_move(window, plan.moveTo->first / scale, plan.moveTo->second / scale);
  // A zero in either dimension leaves the window at the size it already has.
  if (plan.width > 0 && plan.height > 0) {
    gtk_window_resize(window, static_cast<int>(plan.width) / scale,
                      static_cast<int>(plan.height) / scale);
  }
  // Position and size are set before this, so that they describe the normal window to which the
  // user returns after leaving the maximised or fullscreen state.
  if (plan.maximize) gtk_window_maximize(window);
  if (plan.fullscreen) {
    gtk_window_fullscreen(window);
  } else {
    gtk_window_unfullscreen(window);
  }
  if (plan.show) {
    gtk_widget_show_all(widget);
    gtk_window_present(window);
  }
}

void WindowStateKeeper::onMoved(GtkWidget* widget, const std::string& label) {
  // A move made by a restore is not a user move.
  std::unique_lock guard(restoreGuard_, std::try_to_lock);
  // While the window is minimised its position is ignored, so the record keeps the last place it
  // had on screen.
  if (!guard.owns_lock() || minimized_) return;
  const WindowSnapshot now = snapshotOf(widget, minimized_, fullscreen_);
  std::lock_guard lock(cacheLock_);
  auto found = cache_.find(label);
  if (found == cache_.end()) return;
  // configure-event also reports size changes, so the record is touched only when the position
  // really differs.
  if (found->second.x != now.x || found->second.y != now.y) applyMove(found->second, now.x, now.y);
}

// Call after restore, which makes sure that a new label has a record; onMoved ignores labels
// without one. Both handlers return FALSE so that GTK goes on with its own handling of the event.
void WindowStateKeeper::track(GtkWidget* widget, const std::string& label) {
  auto* signals = new WindowStateSignals{this, label};
  // The connection owns the context: the notify function deletes it when the handler is
  // disconnected or the widget is destroyed.
  g_signal_connect_data(
      widget, "configure-event",
      G_CALLBACK(+[](GtkWidget* w, GdkEventConfigure*, gpointer data) -> gboolean {
        auto* s = static_cast<WindowStateSignals*>(data);
        s->keeper->onMoved(w, s->label);
        return FALSE;
      }),
      signals, [](gpointer data, GClosure*) { delete static_cast<WindowStateSignals*>(data); },
      GConnectFlags(0));
  g_signal_connect(widget, "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) -> gboolean {
                     auto* keeper = static_cast<WindowStateKeeper*>(data);
                     // new_window_state is the complete state, not just what changed, so both
                     // flags can be overwritten on each event. They belong to the keeper and not
                     // to a label.
                     keeper->minimized_ = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
                     keeper->fullscreen_ = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
                     return FALSE;
                   }),
                   this);
}

// Reads the window before taking the lock, and does nothing for a label without a record. Called
// when the window is asked to close and again from save.
void WindowStateKeeper::updateFromWindow(GtkWidget* widget, const std::string& label) {
  const WindowSnapshot now = snapshotOf(widget, minimized_, fullscreen_);
  std::lock_guard lock(cacheLock_);
  auto found = cache_.find(label);
  if (found != cache_.end()) applyUpdateRule(found->second, now, flags_);
}

// The loop must run without cacheLock_, because updateFromWindow takes that lock itself and the
// mutex is not recursive. windows_ holds plain pointers, so call this while the registered widgets
// still exist.
void WindowStateKeeper::save() {
  for (const auto& [label, widget] : windows_) {
    if (widget && gtk_widget_get_realized(widget)) updateFromWindow(widget, label);
  }
  std::string text;
  {
    // Only the serialising needs the lock; the slower file write below works on the finished text.
    std::lock_guard lock(cacheLock_);
    text = serializeWindowState(cache_);
  }
  std::error_code ignored;
  // The directory may not exist on a first launch. A failure here is ignored, and the write that
  // follows then fails and is dropped as well.
  std::filesystem::create_directories(directory_, ignored);
  (void)common::writeFileAtomically(file(), text, 0644);
}

// ---------------------------------------------------------------------------------------------
// The window and its view

DesktopHost::DesktopHost(workspace::App& app, const EmbeddedContent& content, WindowStateKeeper& state)
    : app_(app), content_(content), state_(state), frameSecret_(randomSecret()) {}

// The session's callback points back to this host, so the session goes first, while the members
// that deliverToPage reads still exist.
DesktopHost::~DesktopHost() { bridge_.reset(); }

// A message is the frame secret followed directly by the payload. With a secret of 24 characters
// the payload starts at index 24; a text shorter than the secret compares unequal and is dropped.
void DesktopHost::receiveScriptMessage(const std::string& text) {
  // Only the top frame's injected bridge knows the secret; only the embedded origin is served.
  if (!view_ || !isEmbeddedOrigin(webkit_web_view_get_uri(view_)) ||
      text.compare(0, frameSecret_.size(), frameSecret_) != 0) {
    common::logWarning("[Bridge] Dropped a message from outside the main frame");
    return;
  }
  // Before the first load has committed there is no session, and the message is dropped without a
  // log line.
  if (bridge_) bridge_->handleMessage(std::string_view(text).substr(frameSecret_.size()));
}

// The text travels as a JSON string literal, so quotes and line breaks in it cannot end the script
// early. The "&&" turns the call into a no-op on a page without the bridge object. Once closing_
// is set nothing more reaches the page, so shutdown handlers must not wait for an answer from it.
void DesktopHost::deliverToPage(const std::string& text) {
  if (!view_ || closing_) return;
  std::string script = "window.__penloreBridge&&window.__penloreBridge.deliver(";
  common::appendJsonString(script, text);
  script += ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void DesktopHost::requestClose() {
  if (window_) gtk_window_close(GTK_WINDOW(window_));
}

// Must be called before createMainWindow, which injects the tracing script only if a start time is
// already set.
void DesktopHost::traceStartup(std::int64_t startMicros, bool closeAfterPaint) {
  traceStart_ = startMicros;
  closeAfterPaint_ = closeAfterPaint;
}

// The injected script runs again after a reload; resetting traceStart_ to -1 makes later reports
// return at once. Times are in microseconds, so a difference of 1250000 is logged as 1250.0 ms.
void DesktopHost::onFirstPaint() {
  if (traceStart_ < 0) return;
  const double ms = static_cast<double>(g_get_monotonic_time() - traceStart_) / 1000.0;
  char line[96];
  std::snprintf(line, sizeof line, "[Host] First editor paint after %.1f ms", ms);
  common::logInfo(line);
  traceStart_ = -1;
  if (closeAfterPaint_) requestClose();
}

void DesktopHost::focusMainWindow() {
  if (!window_) return;
  // Honoured only for a visible window that is not minimised.
  if (!gtk_widget_get_visible(window_) || state_.minimized()) return;
  gtk_window_present(GTK_WINDOW(window_));
}

// The scheme, scripts and message handlers are set up before the view loads its first page,
// because the scripts must be in place at document start. Restoring and tracking the window come
// last.
void DesktopHost::createMainWindow(std::function<void(std::function<void()> quit)> onCloseRequest) {
  onCloseRequest_ = std::move(onCloseRequest);
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window_, kMainWindowLabel);
  gtk_window_set_title(GTK_WINDOW(window_), "Penlore");
  gtk_window_set_default_size(GTK_WINDOW(window_), 1200, 800);
  gtk_window_set_resizable(GTK_WINDOW(window_), TRUE);
  gtk_window_set_role(GTK_WINDOW(window_), kMainWindowLabel);
  // The icon is optional: if it is absent or cannot be decoded, the window simply has none. The
  // window takes its own reference to the pixbuf, so the loader can be released afterwards.
  if (auto icon = content_.table().read("/icon-128x128.png")) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(icon.value().data()),
                                icon.value().size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      gtk_window_set_icon(GTK_WINDOW(window_), gdk_pixbuf_loader_get_pixbuf(loader));
    }
    g_object_unref(loader);
  }

  WebKitWebContext* context = webkit_web_context_new();
  registerContentScheme(context, content_);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  std::string injected = embedded::kDesktopBridgeScript;
  // The page-side bridge must send this value in front of its messages, or receiveScriptMessage
  // drops them. Only the first occurrence of the placeholder is replaced.
  if (auto pos = injected.find("__PENLORE_FRAME_SECRET__"); pos != std::string::npos) {
    injected.replace(pos, strlen("__PENLORE_FRAME_SECRET__"), frameSecret_);
  }
  WebKitUserScript* script = webkit_user_script_new(
      injected.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  // Connected before the handler name is registered below, so that no message can arrive without a
  // listener.
  g_signal_connect(manager, "script-message-received::penlore",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
                     auto* host = static_cast<DesktopHost*>(data);
                     JSCValue* value = webkit_javascript_result_get_js_value(result);
                     if (!value || !jsc_value_is_string(value)) {
                       common::logWarning("[Bridge] Dropped a message that is not text");
                       return;
                     }
                     gchar* text = jsc_value_to_string(value);
                     host->receiveScriptMessage(text ? text : "");
                     g_free(text);
                   }),
                   this);
  webkit_user_content_manager_register_script_message_handler(manager, "penlore");
  if (traceStart_ >= 0) {
    // Reports once the first editor block is on screen: two frames after it is in the DOM.
    WebKitUserScript* trace = webkit_user_script_new(
        "(function(){function f(){if(document.querySelector('[data-key]')){"
        "requestAnimationFrame(function(){requestAnimationFrame(function(){"
        "window.webkit.messageHandlers.penloreTrace.postMessage('paint');});});}"
        "else{requestAnimationFrame(f);}}"
        "document.addEventListener('DOMContentLoaded',f);})();",
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, trace);
    webkit_user_script_unref(trace);
    g_signal_connect(manager, "script-message-received::penloreTrace",
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
                       static_cast<DesktopHost*>(data)->onFirstPaint();
                     }),
                     this);
    webkit_user_content_manager_register_script_message_handler(manager, "penloreTrace");
  }

  // Context and content manager can be set only at construction, hence g_object_new. The view
  // keeps its own references, so the two local ones are released right after.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                       "user-content-manager", manager, nullptr));
  g_object_unref(context);
  g_object_unref(manager);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // Setting the variable is enough, even to an empty value, since only its presence is tested.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, g_getenv("PENLORE_CONSOLE") != nullptr);

  // Navigation stays on the embedded origin; web links open in the user's browser.
  g_signal_connect(view_, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer data) -> gboolean {
                     // Other decisions, such as those on responses, are left to WebKit's default.
                     if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                         type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                       return FALSE;
                     }
                     auto* action = webkit_navigation_policy_decision_get_navigation_action(
                         WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                     const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                     // A new-window request does not pass here even for the embedded origin; it
                     // falls through to the ignore below, so no second view is opened.
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && isEmbeddedOrigin(uri)) {
                       return FALSE;
                     }
                     // The user gesture is required so that a script cannot open the browser by
                     // itself: a clicked https link opens outside, while a scripted jump to the
                     // same address is just ignored.
                     if (uri && webkit_navigation_action_is_user_gesture(action) &&
                         (g_str_has_prefix(uri, "https://") || g_str_has_prefix(uri, "http://") ||
                          g_str_has_prefix(uri, "mailto:"))) {
                       auto* host = static_cast<DesktopHost*>(data);
                       gtk_show_uri_on_window(GTK_WINDOW(host->window()), uri, GDK_CURRENT_TIME, nullptr);
                     }
                     webkit_policy_decision_ignore(decision);
                     return TRUE;
                   }),
                   this);
  // The window title follows the page title.
  g_signal_connect(view_, "notify::title", G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer data) {
                     auto* host = static_cast<DesktopHost*>(data);
                     const char* title = webkit_web_view_get_title(view);
                     gtk_window_set_title(GTK_WINDOW(host->window()), title && *title ? title : "Penlore");
                   }),
                   this);
  // A page (re)load starts a fresh bridge session.
  g_signal_connect(view_, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto* host = static_cast<DesktopHost*>(data);
                     if (event == WEBKIT_LOAD_FINISHED) common::logInfo("[Host] Page loaded");
                     if (event != WEBKIT_LOAD_COMMITTED) return;
                     // The old session is destroyed before the new one is built; assigning
                     // directly would let both exist at once on the same App.
                     host->bridge_.reset();
                     host->bridge_ = std::make_unique<BridgeSession>(
                         host->app_, [host](const std::string& text) { host->deliverToPage(text); });
                   }),
                   this);
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
                     common::logError(std::string("[Host] The web process ended (") +
                                      (reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "terminated") +
                                      "); reloading");
                     // The reload commits a new page, and the load-changed handler then replaces
                     // the session that belonged to the ended process.
                     webkit_web_view_reload(view);
                   }),
                   nullptr);

  useNativeFileChooser(view_, GTK_WINDOW(window_));
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer data) -> gboolean {
                     auto* host = static_cast<DesktopHost*>(data);
                     host->state_.updateFromWindow(w, kMainWindowLabel);
                     // A second close request during shutdown still refreshes the record above but
                     // does not start the close handler again.
                     if (host->closing_) return TRUE;
                     host->closing_ = true;
                     if (host->onCloseRequest_) {
                       // The main loop keeps running until the handler calls the function it is
                       // given, so shutdown work may finish asynchronously. Without a handler the
                       // loop ends at once.
                       host->onCloseRequest_([] { gtk_main_quit(); });
                     } else {
                       gtk_main_quit();
                     }
                     return TRUE;  // the window stays until the shutdown handlers have run
                   }),
                   this);

  webkit_web_view_load_uri(view_, (std::string(kContentOrigin) + "/index.html").c_str());
  // Realising creates the underlying window without showing it, so restore can apply the saved
  // geometry before the user sees anything.
  gtk_widget_realize(window_);
  state_.restore(window_, kMainWindowLabel);
  state_.track(window_, kMainWindowLabel);
}

}  // namespace penlore::host
