// Recording a binding from key presses: each press's outcome, what the store holds after it, and
// the refusal's text as the settings list shows it.

#include "workspace/shortcut_recording.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.h"

namespace penlore::workspace {
namespace {

using nlohmann::json;
using Outcome = RecordedKey::Outcome;

// The flags stand in the order ctrl, alt, shift, meta, the same order as the members of KeyPress,
// so press("H", true, true) is Ctrl+Alt+H and press("1", false, true) is Alt+1. Swapping two of
// them would still compile and quietly test another combination.
KeyPress press(std::string key, bool ctrl = false, bool alt = false, bool shift = false, bool meta = false) {
  return {std::move(key), ctrl, alt, shift, meta};
}

// Each row builds its own Linux store, so a binding stored or cleared by one row can't leak into
// the next. Where a press is ignored, cancelled or refused, the expected text is therefore the
// action's Linux default.
TEST(ShortcutRecording, EachPressOutcomeAndWhatTheStoreHoldsAfter) {
  struct Case {
    const char* name;
    const char* action;
    KeyPress pressed;
    Outcome outcome;
    bool recording;
    // Canonical text lists the modifiers alphabetically and then the key in lower case, so
    // Ctrl+Alt+H reads "alt+ctrl+h". A cleared binding reads as the empty string.
    const char* storedAfter;  // the action's canonical text after the press
  } cases[] = {
      {"escape cancels", "formatHeading", press("Escape", true), Outcome::Cancelled, false, "alt+1"},
      {"backspace clears", "formatHeading", press("Backspace"), Outcome::Cleared, false, ""},
      {"delete clears", "formatBold", press("Delete", true), Outcome::Cleared, false, ""},
      {"a modifier alone waits", "formatHeading", press("Control", true), Outcome::Ignored, true, "alt+1"},
      {"shift alone waits", "formatHeading", press("Shift", false, false, true), Outcome::Ignored, true, "alt+1"},
      {"no key name waits", "formatHeading", press(""), Outcome::Ignored, true, "alt+1"},
      {"a free combination is stored", "formatHeading", press("H", true, true), Outcome::Stored, false, "alt+ctrl+h"},
      {"named keys keep their name", "toggleScrollSync", press("F5", false, false, true), Outcome::Stored, false,
       "shift+f5"},
      {"reserved keeps recording", "formatHeading", press("t", true), Outcome::Reserved, true, "alt+1"},
      {"taken keeps recording", "createProject", press("f", true, true, true), Outcome::Conflict, true,
       "alt+ctrl+shift+p"},
      {"its own binding again is stored", "formatHeading", press("1", false, true), Outcome::Stored, false, "alt+1"},
  };
  for (const auto& c : cases) {
    // Declared before the store because the write hook keeps a reference to it and must not
    // outlive it.
    int writes = 0;
    ShortcutsStore store(kPlatformLinux, ShortcutsStore::Hooks{[&] { ++writes; }});
    const RecordedKey recorded = recordShortcutKey(store, c.action, c.pressed);
    EXPECT_EQ(recorded.outcome, c.outcome) << c.name;
    EXPECT_EQ(recorded.recording(), c.recording) << c.name;
    EXPECT_EQ(store.getShortcutString(c.action), c.storedAfter) << c.name;
    // A write follows an accepted press even if the text stays the same: pressing Alt+1 for
    // formatHeading, which already has it, still counts one. The other outcomes must leave the
    // count at zero.
    const bool changed = c.outcome == Outcome::Stored || c.outcome == Outcome::Cleared;
    EXPECT_EQ(writes, changed ? 1 : 0) << c.name;
  }
}

// Follows one press with all four modifiers through the result, the store and the matcher. The
// structured binding keeps "Enter" with its capital, unlike the canonical text, which is lower
// case.
TEST(ShortcutRecording, ThePressedCombinationAsStoredAndShown) {
  ShortcutsStore store(kPlatformMac);
  const RecordedKey recorded = recordShortcutKey(store, "toggleScrollSync", press("Enter", true, true, true, true));
  EXPECT_EQ(recorded.binding, (KeyBinding{"Enter", {"ctrl", "alt", "shift", "meta"}, true}));
  EXPECT_EQ(*store.getShortcut("toggleScrollSync"), recorded.binding);
  // The new binding takes effect at once, and the cleared one triggers nothing.
  EXPECT_EQ(store.matchEvent(press("Enter", true, true, true, true)), "toggleScrollSync");
  // Alt+1 is the default of formatHeading on the Mac as well, so the same press would match if
  // clearing had left the old binding active.
  recordShortcutKey(store, "formatHeading", press("Backspace"));
  EXPECT_EQ(store.matchEvent(press("1", false, true)), std::nullopt);
  EXPECT_EQ(*store.getShortcut("formatHeading"), unsetBinding());
}

// The message is a list of catalogue keys, not finished text. A conflict needs three segments
// because the other action's label stands between a prefix and a suffix.
TEST(ShortcutRecording, RefusalsSayWhyInCatalogueSegments) {
  common::LogCapture logs;
  ShortcutsStore store(kPlatformLinux);
  const json reserved = recordedKeyJson(recordShortcutKey(store, "formatBold", press("T", true)));
  EXPECT_EQ(reserved["outcome"], "reserved");
  EXPECT_EQ(reserved["recording"], true);
  // On a refusal the result carries the combination that was pressed, not the one the action still
  // has. The pressed "T" has already become "t" here.
  EXPECT_EQ(reserved["binding"], json({{"key", "t"}, {"modifiers", {"ctrl"}}, {"enabled", true}}));
  EXPECT_EQ(reserved["message"], json::parse(R"([{"key":"settings.shortcuts.conflicts.reservedByBrowser"}])"));
  EXPECT_TRUE(logs.contains("[ShortcutsStore] Cannot use reserved shortcut: ctrl+t"));

  // Ctrl+Alt+Shift+F is the default of toggleFocusMode, so that action is named in conflictWith
  // and supplies the middle segment of the message.
  const json taken = recordedKeyJson(recordShortcutKey(store, "createProject", press("f", true, true, true)));
  EXPECT_EQ(taken["outcome"], "conflict");
  EXPECT_EQ(taken["conflictWith"], "toggleFocusMode");
  EXPECT_EQ(taken["message"], json::parse(R"([{"key":"settings.shortcuts.conflicts.alreadyUsedByPrefix"},
      {"key":"settings.shortcuts.actions.toggleFocusMode.label"},
      {"key":"settings.shortcuts.conflicts.alreadyUsedBySuffix"}])"));
  EXPECT_TRUE(logs.contains("[ShortcutsStore] Shortcut conflict: alt+ctrl+shift+f toggleFocusMode"));

  const json stored = recordedKeyJson(recordShortcutKey(store, "createProject", press("j", true, true, true)));
  EXPECT_EQ(stored["outcome"], "stored");
  EXPECT_EQ(stored["recording"], false);
  // The object is const, and operator[] on a const json requires the key to exist, so the result
  // has to carry message and conflictWith as explicit nulls when nothing was refused.
  EXPECT_TRUE(stored["message"].is_null());
  EXPECT_TRUE(stored["conflictWith"].is_null());
}

}  // namespace
}  // namespace penlore::workspace
