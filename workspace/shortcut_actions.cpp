/*
 * Holds the fixed table of keyboard actions and the rules for turning key combinations into
 * comparable values. A combination arrives as JSON through bindingFromJson() or from the table
 * through defaultBinding(), which puts in the platform's primary modifier; canonicalText() then
 * reduces it to one spelling, the form in which the reserved list is written. The tables are
 * function-local statics, built on first use and not changed afterwards, so references and
 * pointers to them stay valid while the program runs.
 */
#include "workspace/shortcut_actions.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <set>

#include "workspace/shortcut_global_actions.h"

namespace penlore::workspace {

namespace {

using Json = nlohmann::json;

bool isModifier(const std::string& name) {
  const auto& names = modifierNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

const std::vector<std::string>& modifierNames() {
  static const std::vector<std::string> names = {"ctrl", "alt", "shift", "meta"};
  return names;
}

// The comparison is exact and case-sensitive, so "Ctrl" is not found where "ctrl" is listed.
bool KeyBinding::has(std::string_view modifier) const {
  return std::find(modifiers.begin(), modifiers.end(), modifier) != modifiers.end();
}

KeyBinding unsetBinding() { return KeyBinding{}; }

// Sorting a copy makes the text independent of the order in which modifiers were listed, whereas
// operator== on two bindings does compare that order. For key "K" with modifiers shift, ctrl the
// parts become ctrl, shift, k and the text "ctrl+shift+k". A disabled binding gives the empty text
// even if it still carries a key.
std::string canonicalText(const KeyBinding& binding) {
  if (!binding.enabled) return "";
  std::vector<std::string> parts = binding.modifiers;
  std::sort(parts.begin(), parts.end());
  parts.push_back(lowerKeyName(binding.key));
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : "+") + part;
  return text;
}

Json bindingJson(const KeyBinding& binding) {
  return Json{{"key", binding.key}, {"modifiers", binding.modifiers}, {"enabled", binding.enabled}};
}

// All three fields must be present with the right type; other fields are ignored. The order of the
// modifiers is kept, while the key is taken as it stands, without lower-casing or a check against
// known key names.
std::optional<KeyBinding> bindingFromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto key = value.find("key");
  auto modifiers = value.find("modifiers");
  auto enabled = value.find("enabled");
  if (key == value.end() || !key->is_string() || modifiers == value.end() || !modifiers->is_array() ||
      enabled == value.end() || !enabled->is_boolean()) {
    return std::nullopt;
  }
  KeyBinding binding{key->get<std::string>(), {}, enabled->get<bool>()};
  for (const Json& modifier : *modifiers) {
    if (!modifier.is_string() || !isModifier(modifier.get<std::string>())) return std::nullopt;
    // A repeated modifier is dropped, not refused: ["ctrl", "ctrl", "alt"] becomes ctrl, alt.
    // Otherwise canonicalText() would give "alt+ctrl+ctrl+..." and miss equal combinations.
    if (!binding.has(modifier.get<std::string>())) binding.modifiers.push_back(modifier.get<std::string>());
  }
  // A disabled binding may have an empty key, which is how unsetBinding() looks after a round trip
  // through bindingJson().
  if (binding.enabled && binding.key.empty()) return std::nullopt;
  return binding;
}

// An id is more than a label here: it builds the catalogue keys in shortcutActionsJson() and is
// what the global dispatcher compares with its own table, so renaming one means changing those
// places too. An empty key leaves the action unbound by default. Some defaults differ by their
// modifiers alone, such as alt+1 for formatHeading and alt+shift+1 for applyOutlineLevel1.
const std::vector<ShortcutAction>& shortcutActions() {
  static const std::vector<ShortcutAction> actions = {
      {"createProject", "global", "project", "p", {"P", "alt", "shift"}},
      {"createScript", "global", "project", "n", {"P", "alt", "shift"}},
      {"openSearchDialog", "global", "ui", "k", {"P", "shift"}},
      {"toggleFocusMode", "global", "ui", "f", {"P", "alt", "shift"}},
      {"togglePagination", "global", "ui", "g", {"P", "alt", "shift"}},
      {"toggleCommentingMode", "global", "ui", "m", {"P", "alt", "shift"}},
      {"toggleOutlineVisible", "global", "ui", "o", {"P", "alt", "shift"}},
      {"toggleHistoryPanel", "global", "ui", "y", {"P", "alt", "shift"}},
      {"toggleScrollSync", "global", "ui", "", {}},
      {"toggleShowSceneNotes", "global", "ui", "", {}},
      {"toggleShowOutlinesInSidebar", "global", "ui", "", {}},
      {"openFloatingCommentInput", "editor", "ui", "k", {"P"}},
      {"setMinimalLayout", "global", "ui", "e", {"P", "alt", "shift"}},
      {"formatHeading", "editor", "scriptElement", "1", {"alt"}},
      {"formatSubheading", "editor", "scriptElement", "2", {"alt"}},
      {"formatAction", "editor", "scriptElement", "3", {"alt"}},
      {"formatCharacter", "editor", "scriptElement", "4", {"alt"}},
      {"formatDialogue", "editor", "scriptElement", "5", {"alt"}},
      {"formatParenthetical", "editor", "scriptElement", "6", {"alt"}},
      {"formatTransition", "editor", "scriptElement", "7", {"alt"}},
      {"insertPageBreak", "editor", "scriptElement", "Enter", {"P", "shift"}},
      {"applyOutlineLevel1", "editor", "scriptElement", "1", {"alt", "shift"}},
      {"applyOutlineLevel2", "editor", "scriptElement", "2", {"alt", "shift"}},
      {"applyOutlineLevel3", "editor", "scriptElement", "3", {"alt", "shift"}},
      {"removeOutline", "editor", "scriptElement", "0", {"alt", "shift"}},
      {"formatBold", "editor", "textFormat", "b", {"P"}},
      {"formatItalic", "editor", "textFormat", "i", {"P"}},
      {"formatUnderline", "editor", "textFormat", "u", {"P"}},
  };
  return actions;
}

// The pointer leads into the static table, so callers neither own nor free it; an unknown id gives
// null.
const ShortcutAction* findShortcutAction(std::string_view id) {
  for (const auto& action : shortcutActions()) {
    if (id == action.id) return &action;
  }
  return nullptr;
}

const std::vector<std::string>& shortcutCategories() {
  static const std::vector<std::string> categories = {"project", "ui", "scriptElement", "textFormat"};
  return categories;
}

std::string primaryModifier(std::string_view platform) { return platform == kPlatformMac ? "meta" : "ctrl"; }

// For createProject the modifiers "P", alt, shift become meta, alt, shift on "mac" and ctrl, alt,
// shift elsewhere, so the canonical texts are "alt+meta+shift+p" and "alt+ctrl+shift+p". An action
// with an empty key gets the unset binding, whatever modifiers it lists.
KeyBinding defaultBinding(const ShortcutAction& action, std::string_view platform) {
  if (*action.key == '\0') return unsetBinding();
  KeyBinding binding{action.key, {}, true};
  for (const char* modifier : action.modifiers) {
    binding.modifiers.push_back(std::string_view(modifier) == "P" ? primaryModifier(platform) : modifier);
  }
  return binding;
}

// Each entry has to be spelled as canonicalText() writes it, modifiers in alphabetical order and
// the key in lower case, because the lookup compares whole strings. An entry such as
// "shift+ctrl+n" would never match.
const std::vector<std::string>& reservedShortcuts() {
  static const std::vector<std::string> reserved = [] {
    std::vector<std::string> list = {"ctrl+t", "ctrl+w", "ctrl+n", "ctrl+shift+n", "ctrl+shift+t", "ctrl+tab",
                                     "ctrl+shift+tab"};
    // Adds "ctrl+1" to "ctrl+9"; "ctrl+0" is not among them.
    for (char digit = '1'; digit <= '9'; ++digit) list.push_back(std::string("ctrl+") + digit);
    for (const char* text :
         {"ctrl+l", "ctrl+d", "ctrl+h", "ctrl+j", "ctrl+f", "ctrl+g", "ctrl+shift+g", "ctrl+r", "ctrl+shift+r",
          "ctrl+p", "ctrl+s", "ctrl+o", "ctrl+shift+i", "ctrl+shift+j", "f12", "meta+t", "meta+w", "meta+n",
          "meta+shift+n", "meta+shift+t", "meta+l", "meta+d", "meta+h", "meta+j", "meta+r", "meta+shift+r",
          "meta+p", "meta+o", "meta+shift+i", "meta+shift+j", "meta+q", "meta+,"}) {
      list.push_back(text);
    }
    return list;
  }();
  return reserved;
}

// Expects text from canonicalText(). The empty text of a disabled binding is not in the list, so
// clearing a shortcut does not count as reserved.
bool isReservedShortcut(const std::string& canonical) {
  static const std::set<std::string> reserved(reservedShortcuts().begin(), reservedShortcuts().end());
  return reserved.count(canonical) > 0;
}

// The desktop answer is fixed when the program is built, and browserPlatform is then ignored. In
// web mode the search for "Mac" is case-sensitive, and a browser on Linux reports as "windows"
// here; both names lead to ctrl as the primary modifier.
std::string detectPlatform(bool desktopHost, std::string_view browserPlatform) {
  if (desktopHost) {
#ifdef __APPLE__
    return kPlatformMac;
#else
    return kPlatformLinux;
#endif
  }
  return browserPlatform.find("Mac") != std::string_view::npos ? kPlatformMac : kPlatformWindows;
}

// For formatBold the label key is "settings.shortcuts.actions.formatBold.label". The
// globalDispatch value comes from the dispatcher's own table rather than from scope, so
// openSearchDialog has scope "global" but globalDispatch false.
Json shortcutActionsJson() {
  Json list = Json::array();
  for (const auto& action : shortcutActions()) {
    const std::string keys = std::string("settings.shortcuts.actions.") + action.id;
    list.push_back(Json{{"id", action.id},
                        {"scope", action.scope},
                        {"category", action.category},
                        {"globalDispatch", runsInGlobalDispatcher(action.id)},
                        {"labelKey", keys + ".label"},
                        {"descriptionKey", keys + ".description"}});
  }
  return list;
}

std::string lowerKeyName(std::string_view key) {
  std::string out(key);
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char can hold for bytes outside ASCII.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace penlore::workspace
