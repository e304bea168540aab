/*
 * Holds the bindings in a vector parallel to shortcutActions(): entry i belongs to action i, and
 * ids are turned into that index by indexOf. Changes go through the availability check or back to
 * a default, then notify observers, then have the preferences saved through the hook. The set
 * stored_ decides which bindings a platform change may replace. Presses are matched against the
 * same vector, so a change takes effect with the next press.
 */
#include "workspace/shortcuts_store.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "common/log.h"

namespace penlore::workspace {

namespace {

using Json = nlohmann::json;

}  // namespace

// With stored_ still empty this fills every entry, so the methods below can index bindings_ by
// table position from the start.
ShortcutsStore::ShortcutsStore(std::string platform, Hooks hooks)
    : platform_(std::move(platform)), hooks_(std::move(hooks)) {
  applyDefaults();
}

const store::Observable::Fields& ShortcutsStore::allFields() {
  static const Fields fields = {"platform", "shortcuts", "isLoaded", "currentUserId", "globalActionRefusals"};
  return fields;
}

// An empty `fields` means all of them, and a name that is not known is left out of the result.
Json ShortcutsStore::toJson(const Fields& fields) const {
  Json out = Json::object();
  for (const auto& field : fields.empty() ? allFields() : fields) {
    if (field == "platform") {
      out[field] = platform_;
    } else if (field == "shortcuts") {
      Json map = Json::object();
      for (std::size_t i = 0; i < bindings_.size(); ++i) map[shortcutActions()[i].id] = bindingJson(bindings_[i]);
      out[field] = std::move(map);
    } else if (field == "isLoaded") {
      out[field] = isLoaded_;
    } else if (field == "currentUserId") {
      out[field] = currentUserId_ ? Json(*currentUserId_) : Json(nullptr);
    } else if (field == "globalActionRefusals") {
      out[field] = Json(refusals_);
    }
  }
  return out;
}

std::optional<std::size_t> ShortcutsStore::indexOf(const std::string& actionId) const {
  const auto& actions = shortcutActions();
  for (std::size_t i = 0; i < actions.size(); ++i) {
    if (actionId == actions[i].id) return i;
  }
  return std::nullopt;
}

// Fills only the entries whose action is not in stored_, so callers that want all defaults back
// must empty that set first. The resize keeps entries already there.
void ShortcutsStore::applyDefaults() {
  const auto& actions = shortcutActions();
  bindings_.resize(actions.size());
  for (std::size_t i = 0; i < actions.size(); ++i) {
    if (!stored_.count(actions[i].id)) bindings_[i] = defaultBinding(actions[i], platform_);
  }
}

// Runs after a successful change. Once loaded, changing one binding marks all actions as stored,
// so a later setPlatform replaces none of them. Before loading, the set stays as it is.
void ShortcutsStore::written() {
  // Once loaded, each write carries the whole map: from then on every binding is a stored one.
  if (isLoaded_) {
    for (const auto& action : shortcutActions()) stored_.insert(action.id);
  }
  if (hooks_.savePreferences) hooks_.savePreferences();
}

// The equality test spares observers a notification when a repeated dry run gives the same
// reasons.
void ShortcutsStore::setGlobalActionRefusals(Refusals refusals) {
  if (refusals == refusals_) return;
  refusals_ = std::move(refusals);
  notify({"globalActionRefusals"});
}

// Observers are told of both fields because the defaults may have moved with the platform. Nothing
// is saved: this is not a change made by the user.
void ShortcutsStore::setPlatform(const std::string& platform) {
  if (platform == platform_) return;
  platform_ = platform;
  applyDefaults();
  notify({"platform", "shortcuts"});
}

void ShortcutsStore::initializeShortcuts(const std::string& userId, const std::optional<std::string>& saved) {
  // Emptying the set before applyDefaults is what drops the previous user's bindings; in the other
  // order they would stay under the new user.
  stored_.clear();
  applyDefaults();
  if (saved) {
    Json parsed;
    std::string error;
    try {
      parsed = Json::parse(*saved);
      // Valid JSON of another kind, such as an array, is treated like text that does not parse.
      if (!parsed.is_object()) error = "not a map of bindings";
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (!error.empty()) {
      common::logError("[ShortcutsStore] Failed to parse saved shortcuts: " + error);
    } else {
      for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        auto index = indexOf(it.key());
        auto binding = bindingFromJson(it.value());
        // Entries are judged one by one: an unknown action or an unreadable binding is skipped and
        // that action keeps its default, while the rest of the map still loads.
        if (!index || !binding) continue;
        bindings_[*index] = *binding;
        stored_.insert(it.key());
      }
      common::logInfo("[ShortcutsStore] Loaded custom shortcuts from preferences");
    }
  }
  // Set even when there was no saved map or it failed to parse, since the defaults are then this
  // user's bindings.
  isLoaded_ = true;
  currentUserId_ = userId;
  notify({"shortcuts", "isLoaded", "currentUserId"});
}

// Both refusals return before the assignment, so observers and the preferences see only accepted
// bindings.
ShortcutUpdate ShortcutsStore::updateShortcut(const std::string& actionId, const KeyBinding& binding) {
  auto index = indexOf(actionId);
  if (!index) return ShortcutUpdate::UnknownAction;
  const ShortcutAvailability availability = isShortcutAvailable(binding, actionId);
  if (availability.reserved) {
    common::logWarning("[ShortcutsStore] Cannot use reserved shortcut: " + canonicalText(binding));
    return ShortcutUpdate::Reserved;
  }
  if (!availability.available) {
    common::logWarning("[ShortcutsStore] Shortcut conflict: " + canonicalText(binding) + " " +
                       availability.conflictWith);
    return ShortcutUpdate::Conflict;
  }
  bindings_[*index] = binding;
  notify({"shortcuts"});
  written();
  return ShortcutUpdate::Stored;
}

bool ShortcutsStore::resetShortcut(const std::string& actionId) {
  auto index = indexOf(actionId);
  if (!index) return false;
  bindings_[*index] = defaultBinding(shortcutActions()[*index], platform_);
  notify({"shortcuts"});
  written();
  return true;
}

// Assigns all the entries first, so observers are notified once and the preferences written once,
// not once per action.
void ShortcutsStore::resetAllShortcuts() {
  const auto& actions = shortcutActions();
  for (std::size_t i = 0; i < actions.size(); ++i) bindings_[i] = defaultBinding(actions[i], platform_);
  notify({"shortcuts"});
  written();
}

std::optional<KeyBinding> ShortcutsStore::getShortcut(const std::string& actionId) const {
  auto index = indexOf(actionId);
  if (!index) return std::nullopt;
  return bindings_[*index];
}

std::string ShortcutsStore::getShortcutString(const std::string& actionId) const {
  auto binding = getShortcut(actionId);
  return binding ? canonicalText(*binding) : "";
}

// Compares canonical texts. A binding whose text is empty is available to everyone, so several
// actions can be without a shortcut at once. The action's own entry is passed over, so recording
// the combination it already has is accepted.
ShortcutAvailability ShortcutsStore::isShortcutAvailable(const KeyBinding& binding,
                                                         const std::string& actionId) const {
  const std::string canonical = canonicalText(binding);
  if (canonical.empty()) return {};
  if (isReservedShortcut(canonical)) return {false, true, ""};
  const auto& actions = shortcutActions();
  for (std::size_t i = 0; i < actions.size(); ++i) {
    if (actionId != actions[i].id && canonicalText(bindings_[i]) == canonical) return {false, false, actions[i].id};
  }
  return {};
}

// The four modifiers must agree both ways: a binding of ctrl+s does not match Ctrl+Shift+S,
// because shift is held but not bound. The order of a binding's modifiers does not matter. An
// empty key is turned away first, as it would equal a binding with an empty key.
std::optional<std::string> ShortcutsStore::matchEvent(const KeyPress& press) const {
  if (press.key.empty()) return std::nullopt;
  const std::string key = lowerKeyName(press.key);
  const auto& actions = shortcutActions();
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const KeyBinding& binding = bindings_[i];
    if (!binding.enabled || lowerKeyName(binding.key) != key) continue;
    if (binding.has("ctrl") == press.ctrl && binding.has("alt") == press.alt && binding.has("shift") == press.shift &&
        binding.has("meta") == press.meta) {
      return actions[i].id;
    }
  }
  return std::nullopt;
}

// The ordered JSON type keeps insertion order, where the plain one would sort the actions by id.
std::string ShortcutsStore::exportShortcuts() const {
  nlohmann::ordered_json map = nlohmann::ordered_json::object();
  const auto& actions = shortcutActions();
  for (std::size_t i = 0; i < actions.size(); ++i) {
    map[actions[i].id] = {{"key", bindings_[i].key}, {"modifiers", bindings_[i].modifiers},
                          {"enabled", bindings_[i].enabled}};
  }
  return map.dump();
}

}  // namespace penlore::workspace
