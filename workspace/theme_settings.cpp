/*
 * Holds the theme choice and the desktop's dark preference in memory, checks each theme name
 * against one shared list both when loading and when setting, and writes choices through to
 * optional storage.
 */
#include "workspace/theme_settings.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "common/key_value_store.h"

namespace penlore::workspace {

const std::vector<std::string>& themeSettings() {
  static const std::vector<std::string> themes = {"light", "dark", "system"};
  return themes;
}

// Both calls must return the same vector, or begin and end would not belong together.
bool isThemeSetting(const std::string& theme) {
  return std::find(themeSettings().begin(), themeSettings().end(), theme) != themeSettings().end();
}

ThemeSettings::ThemeSettings(common::KeyValueStore* storage) : storage_(storage) {
  if (!storage_) return;
  if (auto stored = storage_->get(kThemeKey); stored && isThemeSetting(*stored)) theme_ = *stored;
}

common::Status ThemeSettings::setTheme(const std::string& theme) {
  if (!isThemeSetting(theme)) return common::Status::failure("Unknown theme: " + theme, "bad_params");
  theme_ = theme;
  if (storage_) (void)storage_->set(kThemeKey, theme);  // not kept when the storage fails
  return common::Status::success();
}

// None and false are different values, so going from none to false counts as a change and returns
// true.
bool ThemeSettings::setSystemDark(std::optional<bool> dark) {
  if (dark == systemDark_) return false;
  systemDark_ = dark;
  return true;
}

nlohmann::json ThemeSettings::toJson() const {
  return {{"theme", theme_}, {"systemDark", systemDark_ ? nlohmann::json(*systemDark_) : nlohmann::json(nullptr)}};
}

}  // namespace penlore::workspace
