#pragma once
// Remembered window geometry: the records of ".window-state.json" (one per window label), the
// corner test that decides whether a saved position is still on a monitor, the plan for
// restoring a window, the move rule and the update rule applied when a window closes. Pure
// code; the GTK window applies what it says.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace penlore::host {

inline constexpr const char* kWindowStateFileName = ".window-state.json";

// The tracked properties, as bits.
enum StateFlags : std::uint32_t {
  kStateSize = 1,
  kStatePosition = 2,
  kStateMaximized = 4,
  kStateVisible = 8,
  kStateDecorations = 16,
  kStateFullscreen = 32,
  kStateAll = 63,
};

struct WindowStateRecord {
  std::uint32_t width = 0;  // inner size, physical pixels
  std::uint32_t height = 0;
  std::int32_t x = 0;  // outer position, physical pixels, desktop coordinates
  std::int32_t y = 0;
  std::int32_t prevX = 0;  // x and y before the last move
  std::int32_t prevY = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowStateRecord&) const = default;
};

using WindowStateCache = std::map<std::string, WindowStateRecord>;

struct MonitorRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// What the window reports about itself (physical pixels).
struct WindowSnapshot {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool maximized = false;
  bool minimized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
};

// Whether one of the saved rectangle's four corners lies on the monitor (left and top edges
// inclusive, right and bottom exclusive).
bool hasCornerOnMonitor(const WindowStateRecord& record, const MonitorRect& monitor);

// What restoring a window does, in order: decorations, position, size, maximise, fullscreen,
// show. Without a usable saved record the window is read into a new record and shown.
struct RestorePlan {
  bool useSavedState = false;
  bool decorated = true;
  std::optional<std::pair<std::int32_t, std::int32_t>> moveTo;  // none: the window system places it
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool maximize = false;
  bool fullscreen = false;
  bool show = true;
};
RestorePlan planRestore(const std::optional<WindowStateRecord>& saved,
                        const std::vector<MonitorRect>& monitors,
                        std::uint32_t flags = kStateAll);

// A new record read from a window.
WindowStateRecord recordFromWindow(const WindowSnapshot& window);

// The window moved to (x, y): prev takes the old position. Skipped while restoring or minimised.
void applyMove(WindowStateRecord& record, std::int32_t x, std::int32_t y);

// The update rule: flags always follow the window; size and position only while the window is
// neither maximised nor minimised, and a reported size of 0 keeps the old size.
void applyUpdateRule(WindowStateRecord& record, const WindowSnapshot& window,
                     std::uint32_t flags = kStateAll);

// The file's text: indented JSON, two spaces, fields in their fixed order.
std::string serializeWindowState(const WindowStateCache& cache);
// A missing or malformed text gives an empty cache.
WindowStateCache parseWindowState(std::string_view text);

}  // namespace penlore::host
