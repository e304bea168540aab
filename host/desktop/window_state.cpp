/*
 * Turns saved window geometry into a restore plan, and live window state back into records to
 * save. parseWindowState fills a cache keyed by window label, and planRestore weighs one record
 * against the present monitors. While a window lives, recordFromWindow, applyMove and
 * applyUpdateRule create and change its record; serializeWindowState then writes the cache under
 * the same field names the parser requires. No state is held here: callers own the records.
 */
#include "host/desktop/window_state.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace penlore::host {

namespace {

// The sums are made in 64 bits so that an edge past the int32 limit cannot overflow. A monitor at
// x 0 with width 1920 takes cx 0 to 1919.
bool cornerOn(std::int64_t cx, std::int64_t cy, const MonitorRect& m) {
  return m.x <= cx && cx < std::int64_t{m.x} + m.width && m.y <= cy &&
         cy < std::int64_t{m.y} + m.height;
}

template <typename T>
bool readInteger(const nlohmann::json& object, const char* name, T& out) {
  auto found = object.find(name);
  if (found == object.end() || !found->is_number_integer()) return false;
  // The JSON parser stores non-negative integers as unsigned and negative ones as signed, so each
  // kind has its own range check before the cast. For a uint32 field 4294967296 fails here and -1
  // fails below; 800.0 was already refused as a non-integer.
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
    out = static_cast<T>(value);
    return true;
  }
  const auto value = found->get<std::int64_t>();
  if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      value > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
    return false;
  }
  out = static_cast<T>(value);
  return true;
}

bool readBool(const nlohmann::json& object, const char* name, bool& out) {
  auto found = object.find(name);
  if (found == object.end() || !found->is_boolean()) return false;
  out = found->get<bool>();
  return true;
}

}  // namespace

bool hasCornerOnMonitor(const WindowStateRecord& r, const MonitorRect& m) {
  // Widening comes before the addition because int32 plus uint32 is computed as unsigned: x -100
  // with width 50 would give 4294967246 instead of -50.
  const std::int64_t left = r.x, top = r.y;
  const std::int64_t right = left + r.width, bottom = top + r.height;
  return cornerOn(left, top, m) || cornerOn(right, top, m) || cornerOn(left, bottom, m) ||
         cornerOn(right, bottom, m);
}

RestorePlan planRestore(const std::optional<WindowStateRecord>& saved,
                        const std::vector<MonitorRect>& monitors, std::uint32_t flags) {
  RestorePlan plan;
  // A record equal to the default one counts as not saved.
  if (!saved || *saved == WindowStateRecord{}) return plan;  // read the window, then show it
  const WindowStateRecord& r = *saved;
  plan.useSavedState = true;
  plan.decorated = (flags & kStateDecorations) ? r.decorated : true;
  if (flags & kStatePosition) {
    for (const auto& monitor : monitors) {
      if (hasCornerOnMonitor(r, monitor)) {
        // prev holds the position before the last move. If maximising moved the window from (100,
        // 80) to (0, 0), it is put back at (100, 80) and then maximised. When no monitor holds a
        // corner, moveTo stays empty.
        plan.moveTo = r.maximized ? std::make_pair(r.prevX, r.prevY) : std::make_pair(r.x, r.y);
        break;
      }
    }
  }
  if (flags & kStateSize) {
    plan.width = r.width;
    plan.height = r.height;
  }
  plan.maximize = (flags & kStateMaximized) && r.maximized;
  plan.fullscreen = (flags & kStateFullscreen) && r.fullscreen;
  plan.show = (flags & kStateVisible) ? r.visible : true;
  return plan;
}

WindowStateRecord recordFromWindow(const WindowSnapshot& w) {
  WindowStateRecord r;
  r.width = w.width;
  r.height = w.height;
  r.x = w.x;
  r.y = w.y;
  r.prevX = w.x;
  r.prevY = w.y;
  r.maximized = w.maximized;
  r.visible = w.visible;
  r.decorated = w.decorated;
  r.fullscreen = w.fullscreen;
  return r;
}

void applyMove(WindowStateRecord& record, std::int32_t x, std::int32_t y) {
  record.prevX = record.x;
  record.prevY = record.y;
  record.x = x;
  record.y = y;
}

void applyUpdateRule(WindowStateRecord& record, const WindowSnapshot& w, std::uint32_t flags) {
  if (flags & kStateMaximized) record.maximized = w.maximized;
  if (flags & kStateFullscreen) record.fullscreen = w.fullscreen;
  if (flags & kStateDecorations) record.decorated = w.decorated;
  if (flags & kStateVisible) record.visible = w.visible;
  // The flags above are already updated; returning here keeps the last normal size and position
  // for the next restore.
  if (w.maximized || w.minimized) return;
  if ((flags & kStateSize) && w.width != 0 && w.height != 0) {
    record.width = w.width;
    record.height = w.height;
  }
  if (flags & kStatePosition) {
    record.x = w.x;
    record.y = w.y;
  }
}

std::string serializeWindowState(const WindowStateCache& cache) {
  nlohmann::ordered_json root = nlohmann::ordered_json::object();
  for (const auto& [label, r] : cache) {
    nlohmann::ordered_json record;
    record["width"] = r.width;
    record["height"] = r.height;
    record["x"] = r.x;
    record["y"] = r.y;
    record["prev_x"] = r.prevX;
    record["prev_y"] = r.prevY;
    record["maximized"] = r.maximized;
    record["visible"] = r.visible;
    record["decorated"] = r.decorated;
    record["fullscreen"] = r.fullscreen;
    root[label] = std::move(record);
  }
  return root.dump(2);
}

WindowStateCache parseWindowState(std::string_view text) {
  // With exceptions turned off, malformed text comes back as a discarded value instead of a throw.
  const nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return {};
  WindowStateCache cache;
  for (const auto& [label, value] : root.items()) {
    if (!value.is_object()) return {};
    WindowStateRecord r;
    // One missing, mistyped or out-of-range field empties the whole result, including records
    // already read. Extra fields are ignored.
    if (!readInteger(value, "width", r.width) || !readInteger(value, "height", r.height) ||
        !readInteger(value, "x", r.x) || !readInteger(value, "y", r.y) ||
        !readInteger(value, "prev_x", r.prevX) || !readInteger(value, "prev_y", r.prevY) ||
        !readBool(value, "maximized", r.maximized) || !readBool(value, "visible", r.visible) ||
        !readBool(value, "decorated", r.decorated) || !readBool(value, "fullscreen", r.fullscreen)) {
      return {};
    }
    cache.emplace(label, r);
  }
  return cache;
}

}  // namespace penlore::host
