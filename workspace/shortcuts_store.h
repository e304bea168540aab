#pragma once
// ShortcutsStore: one key binding per keyboard action, starting from the platform's defaults.
// The user changes, clears and resets bindings; combinations the browser keeps and those another
// action already has are refused, and a refusal changes nothing. The whole map is kept with the
// user's preferences (`keyboardShortcuts`): every successful change writes them once, through
// the UI store's preference write.
//
// Fields: `platform`, `shortcuts` ({actionId: binding}), `isLoaded`, `currentUserId`, and
// `globalActionRefusals` ({actionId: reason}: the global actions that would not run now, so the
// window's dispatcher lets their presses go on).

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/observable.h"
#include "workspace/shortcut_actions.h"

namespace penlore::workspace {

// A key press: the key name (for letters and digits, the key's place on the keyboard) and the
// four modifier states.
struct KeyPress {
  std::string key;
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool meta = false;
};

struct ShortcutAvailability {
  bool available = true;
  bool reserved = false;
  std::string conflictWith;  // the action that already has it
};

enum class ShortcutUpdate { Stored, UnknownAction, Reserved, Conflict };

class ShortcutsStore : public store::Observable {
 public:
  struct Hooks {
    // Writes the user's preferences (which carry exportShortcuts() once the store is loaded).
    std::function<void()> savePreferences;
  };

  ShortcutsStore(std::string platform, Hooks hooks = {});

  static const Fields& allFields();
  nlohmann::json toJson(const Fields& fields = {}) const;

  const std::string& platform() const { return platform_; }
  bool isLoaded() const { return isLoaded_; }
  const std::optional<std::string>& currentUserId() const { return currentUserId_; }

  // The platform the page reported (web mode). Bindings not taken from the stored map follow
  // the new platform's defaults; stored ones stay as they were stored.
  void setPlatform(const std::string& platform);

  // The user's bindings: the defaults with the saved map (JSON text) over them. Text that does
  // not parse leaves the defaults.
  void initializeShortcuts(const std::string& userId, const std::optional<std::string>& saved);
  ShortcutUpdate updateShortcut(const std::string& actionId, const KeyBinding& binding);
  bool resetShortcut(const std::string& actionId);
  void resetAllShortcuts();

  std::optional<KeyBinding> getShortcut(const std::string& actionId) const;
  std::string getShortcutString(const std::string& actionId) const;
  ShortcutAvailability isShortcutAvailable(const KeyBinding& binding, const std::string& actionId) const;
  // The first action, in table order, whose enabled binding equals the press exactly.
  std::optional<std::string> matchEvent(const KeyPress& press) const;
  // The whole map as JSON text, in table order: the stored `keyboardShortcuts`.
  std::string exportShortcuts() const;

  using Refusals = std::map<std::string, std::string>;
  const Refusals& globalActionRefusals() const { return refusals_; }
  void setGlobalActionRefusals(Refusals refusals);

 private:
  std::optional<std::size_t> indexOf(const std::string& actionId) const;
  void applyDefaults();
  void written();

  std::string platform_;
  Hooks hooks_;
  std::vector<KeyBinding> bindings_;  // in table order
  std::set<std::string> stored_;      // actions whose binding is the stored one
  bool isLoaded_ = false;
  std::optional<std::string> currentUserId_;
  Refusals refusals_;
};

}  // namespace penlore::workspace
