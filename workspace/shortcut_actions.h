#pragma once
// The program's keyboard actions: every command a key can trigger, with its scope (the workspace
// or the editor), its category in the settings list and its default binding per platform; the
// key combinations the browser keeps for itself; and the binding value with its canonical text.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace penlore::workspace {

// "mac" (Command is the primary modifier), "linux" (the desktop host elsewhere), "windows".
inline constexpr const char* kPlatformMac = "mac";
inline constexpr const char* kPlatformLinux = "linux";
inline constexpr const char* kPlatformWindows = "windows";

// The modifier names, in the order a binding lists them and the display shows them.
const std::vector<std::string>& modifierNames();

// A key name lower-cased letter by letter (key names are ASCII), as bindings compare them.
std::string lowerKeyName(std::string_view key);

struct KeyBinding {
  std::string key;                     // "p", "1", "Enter"
  std::vector<std::string> modifiers;  // of "ctrl", "alt", "shift", "meta"
  bool enabled = false;

  bool has(std::string_view modifier) const;
  bool operator==(const KeyBinding&) const = default;
};

// Key "", no modifiers, not enabled.
KeyBinding unsetBinding();

// Enabled: the modifiers sorted alphabetically, then the lower-cased key, joined by "+"
// ("alt+ctrl+shift+p"); disabled: "".
std::string canonicalText(const KeyBinding& binding);

nlohmann::json bindingJson(const KeyBinding& binding);
// A binding as the stored map and the bridge carry it; none when `value` is not one (an enabled
// binding needs a key; modifiers other than the four are refused).
std::optional<KeyBinding> bindingFromJson(const nlohmann::json& value);

struct ShortcutAction {
  const char* id;
  const char* scope;     // "global" or "editor"
  const char* category;  // "project", "ui", "scriptElement", "textFormat"
  const char* key;       // default key; "" when unset by default
  // Default modifiers; "P" is the platform's primary modifier.
  std::vector<const char*> modifiers;
};

// Every action, in the order of the settings list (also the order matching goes through).
const std::vector<ShortcutAction>& shortcutActions();
const ShortcutAction* findShortcutAction(std::string_view id);
// The categories in the order of the settings list.
const std::vector<std::string>& shortcutCategories();

// "meta" on "mac", "ctrl" elsewhere.
std::string primaryModifier(std::string_view platform);
KeyBinding defaultBinding(const ShortcutAction& action, std::string_view platform);

// The canonical texts no action may take (the browser's own shortcuts).
const std::vector<std::string>& reservedShortcuts();
bool isReservedShortcut(const std::string& canonical);

// The platform of this process: on the desktop host, macOS or Linux; in web mode, from the
// browser's platform name ("MacIntel" and the like give "mac", anything else "windows").
std::string detectPlatform(bool desktopHost, std::string_view browserPlatform = {});

// The table as the front end reads it: id, scope, category, whether the global dispatcher runs
// it (`globalDispatch`: search is left to the search button) and the catalogue keys of the label
// and the description, in order.
nlohmann::json shortcutActionsJson();

}  // namespace penlore::workspace
