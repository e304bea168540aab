#pragma once
// The desktop shell: the main window labelled "main" with one WebKit view showing the embedded
// content, the desktop bridge transport (WebKit script messages in, evaluate_javascript out),
// the window-state facility (load, restore, tracking, save) and the focus rule of a second
// launch. Everything here runs on the main thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "host/desktop/window_state.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace penlore::workspace {
class App;
}

namespace penlore::host {

class BridgeSession;
class EmbeddedContent;

inline constexpr const char* kMainWindowLabel = "main";

// The window-state facility: the cache of ".window-state.json" guarded by one lock, and the
// restore guard held while a saved state is applied.
class WindowStateKeeper {
 public:
  explicit WindowStateKeeper(std::filesystem::path configDirectory,
                             std::uint32_t flags = kStateAll);
  void load();                                 // missing or malformed: empty cache
  void restore(GtkWidget* window, const std::string& label);
  void track(GtkWidget* window, const std::string& label);
  void updateFromWindow(GtkWidget* window, const std::string& label);
  void save();  // errors are dropped
  std::filesystem::path file() const { return directory_ / kWindowStateFileName; }
  bool minimized() const { return minimized_; }

 private:
  friend struct WindowStateSignals;
  void onMoved(GtkWidget* window, const std::string& label);

  std::filesystem::path directory_;
  std::uint32_t flags_;
  std::mutex cacheLock_;
  std::mutex restoreGuard_;
  WindowStateCache cache_;
  std::map<std::string, GtkWidget*> windows_;
  bool minimized_ = false;
  bool fullscreen_ = false;
};

class DesktopHost {
 public:
  DesktopHost(workspace::App& app, const EmbeddedContent& content, WindowStateKeeper& state);
  ~DesktopHost();
  DesktopHost(const DesktopHost&) = delete;
  DesktopHost& operator=(const DesktopHost&) = delete;

  // Creates the main window, loads index.html, restores and tracks its state. onCloseRequest
  // runs when the window is asked to close; the host quits once it calls its argument.
  void createMainWindow(std::function<void(std::function<void()> quit)> onCloseRequest);
  // The focus rule of a second launch: raise and focus only a visible, not minimised window.
  void focusMainWindow();
  // Asks the main window to close, as its close button does.
  void requestClose();
  // Start-up tracing (PENLORE_TRACE_STARTUP=1): logs the time from startMicros (monotonic) to the
  // first painted editor block; with closeAfterPaint the window then closes (for benchmarks).
  void traceStartup(std::int64_t startMicros, bool closeAfterPaint);
  void onFirstPaint();
  GtkWidget* window() const { return window_; }

  // The transport's two halves (public for the signal trampolines).
  void receiveScriptMessage(const std::string& text);
  void deliverToPage(const std::string& text);

 private:
  workspace::App& app_;
  const EmbeddedContent& content_;
  WindowStateKeeper& state_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::string frameSecret_;
  std::unique_ptr<BridgeSession> bridge_;
  std::function<void(std::function<void()>)> onCloseRequest_;
  bool closing_ = false;
  std::int64_t traceStart_ = -1;
  bool closeAfterPaint_ = false;
};

}  // namespace penlore::host
