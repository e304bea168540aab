#include "workspace/commands.h"

#include <nlohmann/json.hpp>

#include "editor/editor.h"
#include "editor/editor_definitions.h"
#include "editor/editor_protocol.h"
#include "workspace/app.h"
#include "workspace/editor_apply_command.h"
#include "workspace/initializer.h"
#include "workspace/page_view.h"
#include "workspace/script_session.h"

namespace penlore::workspace {

namespace {

// The open editor, or a failure the front end shows as "no script open".
common::Result<editor::Editor*> activeEditor(AppInitializer& initializer) {
  // Two cases give the same failure: no session, as before the database is opened, and a session
  // without an editor. Handlers ask again on each call instead of keeping the pointer.
  ScriptSession* session = initializer.session();
  if (!session || !session->editor()) {
    return common::Result<editor::Editor*>::failure("No script is open", "no_script");
  }
  return session->editor();
}

// A reply already written as JSON text: it travels as a binary value, whose bytes the bridge
// sends as they are instead of parsing and writing the text again.
Json jsonText(const std::string& text) { return Json::binary(std::vector<std::uint8_t>(text.begin(), text.end())); }

}  // namespace

void registerCommands(App& app, AppInitializer& initializer) {
  app.registerCommand("app.info", "Product name, version and mode",
                      [&initializer](const Json&, common::Completion<Json> done) {
                        done(Json{{"name", "Penlore"},
                                  {"version", initializer.options().version},
                                  {"mode", initializer.options().desktopMode ? "desktop" : "web"}});
                      });

  app.registerCommand("app.stores", "The current values of every mirrored store",
                      [&initializer](const Json&, common::Completion<Json> done) {
                        Json stores = initializer.storesJson();
                        stores["toasts"] = initializer.takeEarlyToasts();
                        done(std::move(stores));
                      });

  app.registerCommand("editor.snapshot", "The whole open document, its selection and formatting",
                      [&initializer](const Json&, common::Completion<Json> done) {
                        auto editor = activeEditor(initializer);
                        if (!editor) return done(common::Result<Json>(editor.error()));
                        // What the snapshot shows is the base of the next patch.
                        (void)editor.value()->takePatch();
                        done(jsonText(editor::editorSnapshot(*editor.value())));
                      });

  registerEditorApplyCommand(app, initializer);

  app.registerCommand("editor.pageStarts", "The page view's page starts of the open document (none while it is off)",
                      [&initializer](const Json&, common::Completion<Json> done) {
                        ScriptSession* session = initializer.session();
                        done(session ? session->pageView().currentStartsJson() : pageStartsJson({}));
                      });

  app.registerCommand("editor.definitions", "The element types, editor actions and keyboard flow",
                      [](const Json&, common::Completion<Json> done) {
                        done(jsonText(editor::editorDefinitionsJson()));
                      });

  app.registerCommand("script.active", "The active script (id, title, project) or null",
                      [&initializer](const Json&, common::Completion<Json> done) {
                        ScriptSession* session = initializer.session();
                        done(session ? session->activeScriptJson() : Json(nullptr));
                      });

  app.registerCommand("script.loadAndActivate", "Opens a script of the project tree",
                      [&initializer](const Json& params, common::Completion<Json> done) {
                        ScriptSession* session = initializer.session();
                        auto id = params.find("scriptId");
                        if (id == params.end() || !id->is_string()) {
                          return done(common::Result<Json>::failure("scriptId is required"));
                        }
                        if (!session) return done(common::Result<Json>::failure("The database is not open"));
                        session->loadAndActivateScript(id->get<std::string>(), [session, done](common::Status loaded) {
                          if (!loaded.ok()) return done(common::Result<Json>(loaded.error()));
                          done(session->activeScriptJson());
                        });
                      });

  app.registerCommand("project.list", "The user's projects with their scripts",
                      [&initializer](const Json&, common::Completion<Json> done) {
                        ScriptSession* session = initializer.session();
                        done(session ? session->projectsJson() : Json::array());
                      });

  registerAccountCommands(app, initializer);
  registerUICommands(app, initializer);
  registerShortcutCommands(app, initializer);
  registerProjectAndTrashCommands(app, initializer);
  registerInterchangeCommands(app, initializer);
  registerTitlePageCommands(app, initializer);
  registerCommentCommands(app, initializer);
  registerSceneCommands(app, initializer);
  registerBackupCommands(app, initializer);
  registerStatisticsCommands(app, initializer);
  registerVersionCommands(app, initializer);
  registerFeedbackCommands(app, initializer);
  registerAssistantCommands(app, initializer);
  registerSearchCommands(app, initializer);
}

}  // namespace penlore::workspace
