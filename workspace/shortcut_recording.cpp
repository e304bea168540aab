/*
 * Turns one key press, taken while an action's field records, into an outcome and, when the press
 * is a combination, a binding. recordShortcutKey sorts out the keys with a meaning of their own
 * first and hands the rest to the ShortcutsStore, which has the last word on what is stored.
 * recordedKeyJson then shapes the result for the settings list. No state is kept here between
 * presses.
 */
#include "workspace/shortcut_recording.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

namespace penlore::workspace {

namespace {

using Json = nlohmann::json;


bool isModifierKey(const std::string& key) {
  static const std::array<const char*, 4> names = {"control", "alt", "shift", "meta"};
  const std::string name = lowerKeyName(key);
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// The return after the switch serves only a value outside the enum.
const char* outcomeName(RecordedKey::Outcome outcome) {
  switch (outcome) {
    case RecordedKey::Outcome::Cancelled: return "cancelled";
    case RecordedKey::Outcome::Cleared: return "cleared";
    case RecordedKey::Outcome::Ignored: return "ignored";
    case RecordedKey::Outcome::Reserved: return "reserved";
    case RecordedKey::Outcome::Conflict: return "conflict";
    case RecordedKey::Outcome::Stored: return "stored";
  }
  return "ignored";
}

}  // namespace

bool RecordedKey::recording() const {
  return outcome == Outcome::Ignored || outcome == Outcome::Reserved || outcome == Outcome::Conflict;
}

// Ctrl+Shift+K arriving as "K" gives key "k", modifiers ["ctrl", "shift"], enabled. The size test
// counts bytes, so a letter that takes two bytes in UTF-8 keeps its case.
KeyBinding bindingFromPress(const KeyPress& press) {
  KeyBinding binding{press.key, {}, true};
  // Single characters are stored lower-case; named keys ("Enter", "F5") as the platform names them.
  if (binding.key.size() == 1) binding.key = lowerKeyName(binding.key);
  if (press.ctrl) binding.modifiers.push_back("ctrl");
  if (press.alt) binding.modifiers.push_back("alt");
  if (press.shift) binding.modifiers.push_back("shift");
  if (press.meta) binding.modifiers.push_back("meta");
  return binding;
}

RecordedKey recordShortcutKey(ShortcutsStore& store, const std::string& actionId, const KeyPress& press) {
  RecordedKey recorded;
  // The untouched result is Ignored with no binding, so the field goes on recording and the store
  // is not asked.
  if (press.key.empty() || isModifierKey(press.key)) return recorded;
  const std::string key = lowerKeyName(press.key);
  // Modifiers are not looked at here or for the clearing keys below, so Ctrl+Escape cancels too
  // and none of the three can be recorded in a combination.
  if (key == "escape") {
    recorded.outcome = RecordedKey::Outcome::Cancelled;
    return recorded;
  }
  if (key == "backspace" || key == "delete") {
    store.updateShortcut(actionId, unsetBinding());
    recorded.outcome = RecordedKey::Outcome::Cleared;
    return recorded;
  }
  recorded.binding = bindingFromPress(press);
  // updateShortcut reports a conflict without naming the other action, so its id is fetched here.
  // Both calls run the same check on the same bindings and therefore agree.
  const ShortcutAvailability availability = store.isShortcutAvailable(recorded.binding, actionId);
  switch (store.updateShortcut(actionId, recorded.binding)) {
    case ShortcutUpdate::Stored: recorded.outcome = RecordedKey::Outcome::Stored; break;
    case ShortcutUpdate::Reserved: recorded.outcome = RecordedKey::Outcome::Reserved; break;
    case ShortcutUpdate::Conflict:
      recorded.outcome = RecordedKey::Outcome::Conflict;
      recorded.conflictWith = availability.conflictWith;
      break;
    // No other key could succeed for an id outside the table, so recording ends.
    case ShortcutUpdate::UnknownAction: recorded.outcome = RecordedKey::Outcome::Cancelled; break;
  }
  return recorded;
}

Json recordedKeyJson(const RecordedKey& recorded) {
  Json message = nullptr;
  if (recorded.outcome == RecordedKey::Outcome::Reserved) {
    message = Json::array({{{"key", "settings.shortcuts.conflicts.reservedByBrowser"}}});
  } else if (recorded.outcome == RecordedKey::Outcome::Conflict) {
    // For a conflict with createProject the middle segment is
    // "settings.shortcuts.actions.createProject.label", which puts the other action's label
    // between the two halves of the sentence.
    message = Json::array({{{"key", "settings.shortcuts.conflicts.alreadyUsedByPrefix"}},
                           {{"key", "settings.shortcuts.actions." + recorded.conflictWith + ".label"}},
                           {{"key", "settings.shortcuts.conflicts.alreadyUsedBySuffix"}}});
  }
  return Json{{"outcome", outcomeName(recorded.outcome)},
              {"recording", recorded.recording()},
              {"binding", bindingJson(recorded.binding)},
              {"conflictWith", recorded.conflictWith.empty() ? Json(nullptr) : Json(recorded.conflictWith)},
              {"message", std::move(message)}};
}

}  // namespace penlore::workspace
