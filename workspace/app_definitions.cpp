/*
 * Gathers the interface's fixed lists from the modules that own them and packs them into one JSON
 * object. Each list is converted row by row where the front end needs named fields, and passed
 * through as it is where the owner already supplies a usable value. Nothing is cached, so each
 * call builds the object anew.
 */
#include "workspace/app_definitions.h"

#include <nlohmann/json.hpp>

#include "editor/scene_colors.h"
#include "workspace/locale_settings.h"
#include "workspace/shortcut_actions.h"
#include "workspace/theme_settings.h"
#include "workspace/ui_store.h"

namespace penlore::workspace {

namespace {

using Json = nlohmann::json;

// The view table: the secondary sidebar and right panel a view has, whether the secondary one
// shows by default and whether it follows the scene-sidebar switch instead.
Json viewRow(const std::string& view) {
  // Each row starts with all five fields, so a view without a case below still has the full shape,
  // with no side panels.
  Json row = {{"id", view},
              {"secondary", nullptr},
              {"right", nullptr},
              {"secondaryByDefault", false},
              {"followsSceneSidebarSwitch", false}};
  // update() overwrites only the fields it names. For "trash" the right panel therefore stays null
  // and the switch flag stays false.
  if (view == "script") {
    row.update({{"secondary", "sceneSidebar"}, {"right", "history"}, {"secondaryByDefault", true},
                {"followsSceneSidebarSwitch", true}});
  } else if (view == "trash") {
    row.update({{"secondary", "trashList"}, {"secondaryByDefault", true}});
  }
  return row;
}

}  // namespace

Json appDefinitionsJson() {
  Json views = Json::array();
  for (const auto& view : workspaceViews()) views.push_back(viewRow(view));

  Json languageList = Json::array();
  for (const auto& language : languages()) {
    languageList.push_back(
        {{"code", language.code}, {"name", language.name}, {"flag", language.flag}, {"locale", language.locale}});
  }

  // Keyed by field name, unlike the lists above, so the front end can look up one field's min and
  // max directly.
  Json bounds = Json::object();
  for (const auto& field : uiFieldBounds()) bounds[field.field] = {{"min", field.min}, {"max", field.max}};

  Json sceneColors = Json::array();
  for (const auto& color : editor::sceneColors()) sceneColors.push_back({{"name", std::string(color.name)}, {"display", std::string(color.display)}});

  return Json{
      {"views", std::move(views)},
      {"sceneColors", std::move(sceneColors)},
      {"settingsTabs", settingsTabs()},
      {"languages", std::move(languageList)},
      {"defaultLanguage", kDefaultLanguage},
      {"themes", themeSettings()},
      {"defaultTheme", kDefaultTheme},
      {"uiDefaults", UIStore::initialValues()},
      {"uiBounds", std::move(bounds)},
      {"shortcutActions", shortcutActionsJson()},
      {"shortcutCategories", shortcutCategories()},
  };
}

}  // namespace penlore::workspace
