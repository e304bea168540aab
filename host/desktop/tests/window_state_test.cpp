/*
 * Pins down how a saved window record is tested against monitors, turned into a restore plan,
 * updated from a live window and stored as JSON. Most cases start from a record built by saved()
 * and change just the fields under test. The expectations on defaults, field order and rejected
 * input double as the format's specification, so a change to the record or its JSON has to be
 * matched here.
 */
#include "host/desktop/window_state.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace penlore::host {
namespace {

// Leaves the flags at their defaults: visible and decorated on, maximized and fullscreen off, as
// the serialised text further down shows.
WindowStateRecord saved(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h) {
  WindowStateRecord r;
  r.x = x;
  r.y = y;
  r.width = w;
  r.height = h;
  return r;
}

TEST(WindowState, CornerTestIncludesLeftTopAndExcludesRightBottomEdges) {
  // Covers x 0 to 1919 and y 0 to 1079. The record at (-500, -500) sized 600 x 600 counts because
  // its bottom-right corner is at (100, 100), while the 2000 x 1200 one at (-10, -10) has corners
  // at x -10 and 1990 and y -10 and 1190, all outside.
  const MonitorRect monitor{0, 0, 1920, 1080};
  struct Case {
    const char* name;
    WindowStateRecord record;
    bool onMonitor;
  } cases[] = {
      {"inside", saved(100, 100, 800, 600), true},
      {"top-left corner exactly at origin", saved(0, 0, 10, 10), true},
      {"only bottom-right corner on", saved(-500, -500, 600, 600), true},
      {"only top-right corner on", saved(-790, 500, 800, 100), true},
      {"left edge at monitor's right edge", saved(1920, 0, 100, 100), false},
      {"top edge at monitor's bottom edge", saved(0, 1080, 100, 100), false},
      {"far off on an unplugged monitor", saved(4000, 200, 800, 600), false},
      {"spanning it with no corner on it", saved(-10, -10, 2000, 1200), false},
  };
  for (const auto& c : cases) EXPECT_EQ(hasCornerOnMonitor(c.record, monitor), c.onMonitor) << c.name;
}

TEST(WindowState, RestorePlanFollowsTheSavedRecord) {
  const std::vector<MonitorRect> monitors = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};

  // No record, or only a fresh one: read the window and show it.
  EXPECT_FALSE(planRestore(std::nullopt, monitors).useSavedState);
  // A default-constructed record has to be told apart from a saved one, or a first start would
  // apply its default geometry.
  EXPECT_FALSE(planRestore(WindowStateRecord{}, monitors).useSavedState);

  // x 2000 lies on the second monitor, which spans 1920 to 3199, so a match on any monitor in the
  // list is enough to keep the position.
  auto normal = saved(2000, 50, 1000, 700);
  auto plan = planRestore(normal, monitors);
  EXPECT_TRUE(plan.useSavedState);
  // ASSERT rather than EXPECT, because the next check dereferences the optional.
  ASSERT_TRUE(plan.moveTo.has_value());
  EXPECT_EQ(*plan.moveTo, std::make_pair(2000, 50));
  EXPECT_EQ(plan.width, 1000u);
  EXPECT_EQ(plan.height, 700u);
  EXPECT_FALSE(plan.maximize);
  EXPECT_TRUE(plan.show);

  // A position on no connected monitor is dropped, the size is still applied.
  auto unplugged = saved(5000, 50, 900, 600);
  // x 5000 is past the right edge of both monitors at 3200.
  plan = planRestore(unplugged, monitors);
  EXPECT_FALSE(plan.moveTo.has_value());
  EXPECT_EQ(plan.width, 900u);

  // Maximised: back to the last normal position, then maximise.
  auto maximized = saved(0, 0, 1200, 800);
  // The position (0, 0) is also on a monitor, so getting (120, 90) proves that the plan takes
  // prevX and prevY for a maximised record.
  maximized.maximized = true;
  maximized.prevX = 120;
  maximized.prevY = 90;
  plan = planRestore(maximized, monitors);
  ASSERT_TRUE(plan.moveTo.has_value());
  EXPECT_EQ(*plan.moveTo, std::make_pair(120, 90));
  EXPECT_TRUE(plan.maximize);

  // The flags are set to the opposite of their defaults, so a plan that ignored the record would
  // fail.
  auto hidden = saved(10, 10, 800, 600);
  hidden.visible = false;
  hidden.decorated = false;
  hidden.fullscreen = true;
  plan = planRestore(hidden, monitors);
  EXPECT_FALSE(plan.show);
  EXPECT_FALSE(plan.decorated);
  EXPECT_TRUE(plan.fullscreen);
}

TEST(WindowState, UpdateRuleKeepsNormalGeometryWhileMaximisedMinimisedOrZeroSized) {
  auto base = saved(100, 80, 1200, 800);
  struct Case {
    const char* name;
    WindowSnapshot window;
    WindowStateRecord expected;
  };
  // Snapshots list width, height, x and y, then the flags, with maximized and minimized first and
  // decorated and fullscreen last. Here only the maximized flag may reach the record; storing 1920
  // x 1050 at (0, 0) would lose the size to return to.
  WindowSnapshot maximizedWindow{1920, 1050, 0, 0, true, false, true, true, false};
  WindowStateRecord maximizedExpected = base;
  maximizedExpected.maximized = true;

  // Neither the zero size nor the -32000 position may be stored, so the record stays exactly as it
  // was.
  WindowSnapshot minimizedWindow{0, 0, -32000, -32000, false, true, true, true, false};
  WindowStateRecord minimizedExpected = base;

  // Size and position are judged separately: (300, 200) is taken over while 1200 x 800 is kept.
  WindowSnapshot zeroWindow{0, 0, 300, 200, false, false, true, true, false};
  WindowStateRecord zeroExpected = base;
  zeroExpected.x = 300;
  zeroExpected.y = 200;

  WindowSnapshot normalWindow{1000, 700, 40, 30, false, false, true, false, true};
  WindowStateRecord normalExpected = saved(40, 30, 1000, 700);
  normalExpected.decorated = false;
  normalExpected.fullscreen = true;

  const Case cases[] = {
      {"maximised", maximizedWindow, maximizedExpected},
      {"minimised", minimizedWindow, minimizedExpected},
      {"reports 0 x 0", zeroWindow, zeroExpected},
      {"normal", normalWindow, normalExpected},
  };
  for (const auto& c : cases) {
    // Each case starts from a new copy of base, so no update carries over. Comparing whole records
    // also shows that this rule leaves prevX and prevY alone even when the position changes.
    WindowStateRecord record = base;
    applyUpdateRule(record, c.window);
    EXPECT_EQ(record, c.expected) << c.name;
  }
}

TEST(WindowState, MoveKeepsThePreviousPosition) {
  auto record = saved(10, 20, 800, 600);
  // The old position has to be copied before it is overwritten; the other way round prevX would be
  // 300 instead of 10.
  applyMove(record, 300, 400);
  EXPECT_EQ(record.prevX, 10);
  EXPECT_EQ(record.prevY, 20);
  EXPECT_EQ(record.x, 300);
  EXPECT_EQ(record.y, 400);
}

TEST(WindowState, FileIsIndentedWithFieldsInOrderAndRoundTrips) {
  WindowStateCache cache;
  auto r = saved(-5, 7, 1200, 800);
  r.prevX = 3;
  r.prevY = 4;
  cache["main"] = r;
  const std::string text = serializeWindowState(cache);
  // Compares the exact text: two-space indent, no final newline, and width first, where
  // alphabetically sorted keys would start with decorated. The distinct numbers reveal swapped
  // fields.
  EXPECT_EQ(text,
            "{\n  \"main\": {\n    \"width\": 1200,\n    \"height\": 800,\n    \"x\": -5,\n"
            "    \"y\": 7,\n    \"prev_x\": 3,\n    \"prev_y\": 4,\n    \"maximized\": false,\n"
            "    \"visible\": true,\n    \"decorated\": true,\n    \"fullscreen\": false\n  }\n}");
  EXPECT_EQ(parseWindowState(text), cache);
}

// Numbers must be checked, not converted: 4294967296 would wrap to 0 in 32 bits, -1 would become
// 4294967295 and 1.5 would be cut to 1. A missing field is rejected too, not filled with its
// default.
TEST(WindowState, BadFilesGiveAnEmptyCache) {
  const char* texts[] = {
      "",
      "not json",
      "[1,2]",
      "{\"main\": 5}",
      "{\"main\": {\"width\": 1200}}",
      // width above the unsigned 32-bit range, x below the signed one
      "{\"main\":{\"width\":4294967296,\"height\":1,\"x\":0,\"y\":0,\"prev_x\":0,\"prev_y\":0,"
      "\"maximized\":false,\"visible\":true,\"decorated\":true,\"fullscreen\":false}}",
      "{\"main\":{\"width\":1,\"height\":1,\"x\":-2147483649,\"y\":0,\"prev_x\":0,\"prev_y\":0,"
      "\"maximized\":false,\"visible\":true,\"decorated\":true,\"fullscreen\":false}}",
      "{\"main\":{\"width\":-1,\"height\":1,\"x\":0,\"y\":0,\"prev_x\":0,\"prev_y\":0,"
      "\"maximized\":false,\"visible\":true,\"decorated\":true,\"fullscreen\":false}}",
      "{\"main\":{\"width\":1.5,\"height\":1,\"x\":0,\"y\":0,\"prev_x\":0,\"prev_y\":0,"
      "\"maximized\":false,\"visible\":true,\"decorated\":true,\"fullscreen\":false}}",
  };
  // Parsing must report failure through an empty cache, since an exception would end the test at
  // that text.
  for (const char* text : texts) EXPECT_TRUE(parseWindowState(text).empty()) << text;
}

}  // namespace
}  // namespace penlore::host
