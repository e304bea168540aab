#pragma once
// The theme of this machine ("light", "dark" or "system"; default "system"), kept under "theme"
// in the key/value storage, and the desktop's dark preference that "system" follows. Any other
// stored value counts as absent. A storage failure is ignored: the setting then holds for this
// run only.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace penlore::common {
class KeyValueStore;
}

namespace penlore::workspace {

inline constexpr const char* kThemeKey = "theme";
inline constexpr const char* kDefaultTheme = "system";

// "light", "dark", "system": the order of the theme menu.
const std::vector<std::string>& themeSettings();
bool isThemeSetting(const std::string& theme);

class ThemeSettings {
 public:
  explicit ThemeSettings(common::KeyValueStore* storage);

  const std::string& theme() const { return theme_; }
  // Refuses anything but "light", "dark" and "system".
  common::Status setTheme(const std::string& theme);

  // The desktop's dark preference as the desktop host sees it; none in web mode, where the page
  // follows the browser's. Returns whether it changed.
  const std::optional<bool>& systemDark() const { return systemDark_; }
  bool setSystemDark(std::optional<bool> dark);

  // {"theme": ..., "systemDark": true|false|null}
  nlohmann::json toJson() const;

 private:
  common::KeyValueStore* storage_;
  std::string theme_ = kDefaultTheme;
  std::optional<bool> systemDark_;
};

}  // namespace penlore::workspace
