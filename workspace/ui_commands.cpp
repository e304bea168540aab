// The bridge methods of the UI store ("ui.<operation>", one per operation the interface calls),
// of the per-machine language and theme ("locale.get", "locale.set", "theme.get", "theme.set")
// and the lists and rules the interface draws from ("app.definitions"). A single unnamed
// argument of an operation travels as "value".

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

#include "workspace/app.h"
#include "workspace/app_definitions.h"
#include "workspace/command_params.h"
#include "workspace/commands.h"
#include "workspace/initializer.h"
#include "workspace/locale_settings.h"
#include "workspace/theme_settings.h"
#include "workspace/ui_store.h"

namespace penlore::workspace {

namespace {

using namespace params;

// Reads a text parameter and accepts it only if it is in the given list, case included. A refusal
// is thrown, so it can leave an operation from inside an argument list; registerUI catches it and
// answers bad_params. With "props" as the view for navigateToEntityViewer, the message is "view
// must be one of the known values".
std::string oneOf(const Json& params, const char* name, const std::vector<std::string>& allowed) {
  std::string value = text(params, name);
  if (std::find(allowed.begin(), allowed.end(), value) == allowed.end()) {
    throw BadParams(std::string(name) + " must be one of the known values");
  }
  return value;
}

const std::vector<std::string> kEntityViews = {"scenes", "characters", "locations"};

using UIOperation = std::function<Json(UIStore&, const Json& params)>;

// The common path of the UI store's commands: prefixes the name, finds the store, runs the
// operation and sends one reply, be it a result or a failure. The handler owns run but holds the
// initializer by reference, so the initializer must outlive the command.
void registerUI(App& app, AppInitializer& initializer, const std::string& operation, std::string summary,
                UIOperation run) {
  app.registerCommand("ui." + operation, std::move(summary),
                      [&initializer, run = std::move(run)](const Json& params, common::Completion<Json> done) {
                        // Fetched on each call, because there may be no store yet; a pointer taken
                        // at registration would miss one that appears later.
                        UIStore* ui = initializer.ui();
                        if (!ui) return done(common::Result<Json>::failure("The database is not open"));
                        Json result;
                        // Only the operation runs inside the try, so an error raised by the
                        // success reply isn't mistaken for a bad parameter. Exceptions other than
                        // BadParams are not turned into a reply here.
                        try {
                          result = run(*ui, params);
                        } catch (const BadParams& bad) {
                          return done(common::Result<Json>::failure(bad.what(), "bad_params"));
                        }
                        done(std::move(result));
                      });
}

// An operation without a result.
template <typename Fn>
UIOperation act(Fn fn) {
  // fn is copied into the closure, since the operation runs after act has returned. The null
  // result is what a successful call answers.
  return [fn](UIStore& ui, const Json& params) {
    fn(ui, params);
    return Json(nullptr);
  };
}

using Setter = void (UIStore::*)(bool);
using Action = void (UIStore::*)();
using IdAction = void (UIStore::*)(const std::string&);

// The member pointer is stored by value and called on the store found at call time. boolean(p)
// names no parameter, so the flag travels as "value": {"value": true} sent to ui.setOutlineVisible
// calls setOutlineVisible(true).
void registerFlag(App& app, AppInitializer& initializer, const char* operation, Setter setter) {
  registerUI(app, initializer, operation, "Sets a UI flag",
             act([setter](UIStore& ui, const Json& p) { (ui.*setter)(boolean(p)); }));
}

// The parameters go unread, so nothing a caller sends with such an operation can change what it
// does.
void registerAction(App& app, AppInitializer& initializer, const char* operation, Action action) {
  registerUI(app, initializer, operation, "A UI store operation", act([action](UIStore& ui, const Json&) {
               (ui.*action)();
             }));
}

// Unlike the flags, the node is named by "id", not "value". The id is passed on as read, without a
// check here that such a node exists.
void registerIdToggle(App& app, AppInitializer& initializer, const char* operation, IdAction toggle) {
  registerUI(app, initializer, operation, "Expands or collapses a tree node",
             act([toggle](UIStore& ui, const Json& p) { (ui.*toggle)(text(p, "id")); }));
}

}  // namespace

// The tables cover operations that share a signature and a parameter shape; the rest are
// registered one by one below. Handlers ask the initializer for its parts when called, so
// registering does not need an open database.
void registerUICommands(App& app, AppInitializer& initializer) {
  // The explicit pair type gives each member pointer its signature, so a method that isn't
  // void(bool) fails to build in this table. Each string becomes the name after "ui.".
  for (const auto& [operation, setter] : std::initializer_list<std::pair<const char*, Setter>>{
           {"setShowMainSidebar", &UIStore::setShowMainSidebar},
           {"setShowSceneSidebar", &UIStore::setShowSceneSidebar},
           {"setLockScriptToolbar", &UIStore::setLockScriptToolbar},
           {"setToolbarLocked", &UIStore::setToolbarLocked},
           {"setMobileMainSidebarOpen", &UIStore::setMobileMainSidebarOpen},
           {"setMobileSceneSidebarOpen", &UIStore::setMobileSceneSidebarOpen},
           {"setMobileHistoryPanelOpen", &UIStore::setMobileHistoryPanelOpen},
           {"setFocusModeEnabled", &UIStore::setFocusModeEnabled},
           {"setPaginationEnabled", &UIStore::setPaginationEnabled},
           {"setCommentingModeEnabled", &UIStore::setCommentingModeEnabled},
           {"setOutlineVisible", &UIStore::setOutlineVisible},
           {"setScrollSyncEnabled", &UIStore::setScrollSyncEnabled},
           {"setShowSceneNotes", &UIStore::setShowSceneNotes},
           {"setShowOutlinesInSidebar", &UIStore::setShowOutlinesInSidebar},
           {"setPrivateOpen", &UIStore::setPrivateOpen},
           {"setPublicOpen", &UIStore::setPublicOpen},
           {"setShowNewProjectDialog", &UIStore::setShowNewProjectDialog},
           {"setShowNewScriptDialog", &UIStore::setShowNewScriptDialog},
       }) {
    registerFlag(app, initializer, operation, setter);
  }
  // The signature decides the table: setMinimalLayout takes no argument, so it belongs here
  // despite its name.
  for (const auto& [operation, action] : std::initializer_list<std::pair<const char*, Action>>{
           {"setMinimalLayout", &UIStore::setMinimalLayout},
           {"toggleHistoryPanel", &UIStore::toggleHistoryPanel},
           {"openHistoryDrawer", &UIStore::openHistoryDrawer},
           {"toggleFocusMode", &UIStore::toggleFocusMode},
           {"togglePagination", &UIStore::togglePagination},
           {"toggleCommentingMode", &UIStore::toggleCommentingMode},
           {"toggleOutlineVisible", &UIStore::toggleOutlineVisible},
           {"toggleScrollSync", &UIStore::toggleScrollSync},
           {"toggleShowSceneNotes", &UIStore::toggleShowSceneNotes},
           {"toggleShowOutlinesInSidebar", &UIStore::toggleShowOutlinesInSidebar},
           {"navigateToScript", &UIStore::navigateToScript},
           {"savePreferences", &UIStore::savePreferences},
           {"clearLastActiveScript", &UIStore::clearLastActiveScript},
       }) {
    registerAction(app, initializer, operation, action);
  }
  for (const auto& [operation, toggle] : std::initializer_list<std::pair<const char*, IdAction>>{
           {"toggleProject", &UIStore::toggleProject},
           {"toggleScript", &UIStore::toggleScript},
           {"toggleScenes", &UIStore::toggleScenes},
           {"toggleCharacters", &UIStore::toggleCharacters},
           {"toggleLocations", &UIStore::toggleLocations},
           {"toggleProps", &UIStore::toggleProps},
       }) {
    registerIdToggle(app, initializer, operation, toggle);
  }

  registerUI(app, initializer, "setMainSidebarWidth", "Main sidebar width, percent of the window",
             act([](UIStore& ui, const Json& p) { ui.setMainSidebarWidth(number(p)); }));
  registerUI(app, initializer, "setSceneSidebarWidth", "Scene sidebar width, percent of the window",
             act([](UIStore& ui, const Json& p) { ui.setSceneSidebarWidth(number(p)); }));
  // The range is not tested in this handler; the number goes to the store as read.
  registerUI(app, initializer, "setEditorFontSize", "Editor text size in pixels (12 to 24)",
             act([](UIStore& ui, const Json& p) { ui.setEditorFontSize(number(p)); }));
  registerUI(app, initializer, "resetEditorSettings", "Puts the font size and the editor switches back to their defaults",
             act([](UIStore& ui, const Json&) { ui.resetEditorSettings(); }));
  registerUI(app, initializer, "setLayout", "Shows or hides both sidebars at once",
             act([](UIStore& ui, const Json& p) { ui.setLayout(boolean(p, "showMain"), boolean(p, "showScene")); }));

  registerUI(app, initializer, "navigateTo", "Shows a view in the main area",
             act([](UIStore& ui, const Json& p) { ui.navigateTo(oneOf(p, "view", workspaceViews())); }));
  registerUI(app, initializer, "navigateToEntityViewer", "Shows a script's scenes, characters or locations",
             act([](UIStore& ui, const Json& p) {
               // The view is checked against the short list, while the script id is only read as
               // text. Both are evaluated before the call, so a refused view navigates nowhere.
               ui.navigateToEntityViewer(oneOf(p, "view", kEntityViews), text(p, "scriptId"));
             }));
  registerUI(app, initializer, "navigateToProject", "Shows the project view",
             act([](UIStore& ui, const Json& p) { ui.navigateToProject(text(p, "projectId")); }));

  registerUI(app, initializer, "openNewScriptDialog", "Opens the new-script dialog for a project",
             act([](UIStore& ui, const Json& p) { ui.openNewScriptDialog(textOrNone(p, "projectId")); }));
  registerUI(app, initializer, "setShowRenameDialog", "Opens the rename dialog for an item, or closes it",
             act([](UIStore& ui, const Json& p) {
               // data may be left out: a missing key, or parameters that aren't an object, gives
               // end(), which must not be dereferenced and is passed on as null.
               auto data = p.find("data");
               ui.setShowRenameDialog(boolean(p, "show"), data == p.end() ? Json(nullptr) : *data);
             }));
  registerUI(app, initializer, "setSettingsTab", "Selects a tab of the settings view",
             act([](UIStore& ui, const Json& p) { ui.setSettingsTab(oneOf(p, "tab", settingsTabs())); }));

  // Captures nothing and asks for no store, so it can answer while no database is open.
  app.registerCommand("app.definitions", "The views, settings tabs, languages, themes, UI defaults and bounds, keyboard actions",
                      [](const Json&, common::Completion<Json> done) { done(appDefinitionsJson()); });
  app.registerCommand("locale.get", "The interface language (stored, else detected from the system's)",
                      [&initializer](const Json& params, common::Completion<Json> done) {
                        std::string system;
                        // A missing or non-text systemLanguage is no error: system stays empty and
                        // current() decides from that.
                        if (auto found = params.find("systemLanguage"); found != params.end() && found->is_string()) {
                          system = found->get<std::string>();
                        }
                        done(Json{{"code", initializer.locale().current(system)}});
                      });
  app.registerCommand("locale.set", "Stores the interface language and tells every view",
                      [&initializer](const Json& params, common::Completion<Json> done) {
                        // Checked by hand because this handler has no catch like registerUI's: a
                        // BadParams thrown here would escape instead of becoming a reply.
                        auto found = params.find("code");
                        if (found == params.end() || !found->is_string()) {
                          return done(common::Result<Json>::failure("code is required", "bad_params"));
                        }
                        auto set = initializer.locale().set(found->get<std::string>());
                        if (!set.ok()) return done(common::Result<Json>(set.error()));
                        // Carries the code that set() returned, not the one sent in, so the views
                        // and the caller are told the same value.
                        const Json answer{{"code", set.value()}};
                        // The event goes out before the reply, and only after a successful set; a
                        // refused code is not announced.
                        initializer.app().emit("locale", answer);
                        done(answer);
                      });
  app.registerCommand("theme.get", "The theme setting and the desktop's dark preference",
                      [&initializer](const Json&, common::Completion<Json> done) {
                        done(initializer.theme().toJson());
                      });
  app.registerCommand("theme.set", "Stores the theme setting and tells every view",
                      [&initializer](const Json& params, common::Completion<Json> done) {
                        auto found = params.find("theme");
                        if (found == params.end() || !found->is_string()) {
                          return done(common::Result<Json>::failure("theme is required", "bad_params"));
                        }
                        // A refusal is passed on with its own error and nothing is emitted: for
                        // "blue" the caller gets "Unknown theme: blue" with bad_params.
                        if (auto set = initializer.theme().setTheme(found->get<std::string>()); !set.ok()) {
                          return done(common::Result<Json>(set.error()));
                        }
                        // Read back after the change, so the event and the reply have the same
                        // shape as theme.get: setting "dark" with no desktop preference known
                        // gives {"theme": "dark", "systemDark": null}.
                        const Json answer = initializer.theme().toJson();
                        initializer.app().emit("theme", answer);
                        done(answer);
                      });
}

}  // namespace penlore::workspace
