// The scene sidebar's methods (scenes.*) and the editor's scene decorations.
#include <nlohmann/json.hpp>

#include "workspace/app.h"
#include "workspace/command_params.h"
#include "workspace/commands.h"
#include "workspace/initializer.h"
#include "workspace/scene_sidebar.h"
#include "workspace/script_session.h"

namespace penlore::workspace {

namespace {

// Looked up anew by each command, so the commands can be registered before a sidebar exists. The
// pointer stays owned elsewhere, and a missing sidebar becomes an error the handlers pass on
// unchanged.
common::Result<SceneSidebar*> sidebar(AppInitializer& initializer) {
  if (!initializer.sceneSidebar()) return common::Result<SceneSidebar*>::failure("The database is not open");
  return initializer.sceneSidebar();
}

}  // namespace

// The handlers hold `initializer` by reference, so it must outlive the registered commands. Each
// one fetches the sidebar, answers at once if there is none, and otherwise answers with the
// outcome of a single sidebar call.
void registerSceneCommands(App& app, AppInitializer& initializer) {
  app.registerCommand("scenes.watchSidebar", "A view shows the scene list ({watching}); items are sent while one does",
                      [&initializer](const Json& params, common::Completion<Json> done) {
                        auto s = sidebar(initializer);
                        if (!s) return done(common::Result<Json>(s.error()));
                        s.value()->watch(params::boolean(params, "watching"));
                        done(Json(nullptr));
                      });

  app.registerCommand("scenes.dropTargets", "The sidebar items a dragged scene may be dropped over",
                      [&initializer](const Json& params, common::Completion<Json> done) {
                        auto s = sidebar(initializer);
                        if (!s) return done(common::Result<Json>(s.error()));
                        done(s.value()->dropTargets(params::text(params, "sceneId")));
                      });

  app.registerCommand("scenes.reorder", "Drops a dragged scene over a sidebar item, moving its text",
                      [&initializer](const Json& params, common::Completion<Json> done) {
                        auto s = sidebar(initializer);
                        if (!s) return done(common::Result<Json>(s.error()));
                        // The completion is handed over, so the answer is left to reorder; calling
                        // it here as well would use a moved-from object.
                        s.value()->reorder(params::text(params, "sceneId"), params::text(params, "overId"),
                                           std::move(done));
                      });

  app.registerCommand(
      "scenes.navigate", "Puts the caret at a scene's heading, opening its script first when another is named",
      [&initializer](const Json& params, common::Completion<Json> done) {
        auto s = sidebar(initializer);
        ScriptSession* session = initializer.session();
        // Navigation may have to open a script, so it needs the session as well as the sidebar;
        // either one missing gives the same answer.
        if (!s || !session) return done(common::Result<Json>::failure("The database is not open"));
        const std::string sceneId = params::text(params, "sceneId");
        std::optional<std::string> scriptId = params::textOrNone(params, "scriptId");
        SceneSidebar* scenes = s.value();
        // No opening is needed when no script is named or the named one is already active. With s1
        // active, scriptId "s1" navigates directly, while "s2" takes the path below.
        if (!scriptId || *scriptId == session->activeScriptId()) return done(scenes->navigate(sceneId));
        // The callback may run after this handler has returned, so the scene id and the completion
        // are captured by value. The sidebar is captured as a plain pointer and must still exist
        // then.
        session->openScript(*scriptId, [scenes, sceneId, done](common::Status opened) {
          // When the script cannot be opened, its error is the answer and the caret is not moved.
          if (!opened.ok()) return done(common::Result<Json>(opened.error()));
          done(scenes->navigate(sceneId));
        });
      });

  app.registerCommand("scenes.setColor", "Sets or removes the colour of a scene or an outline entry",
                      [&initializer](const Json& params, common::Completion<Json> done) {
                        auto s = sidebar(initializer);
                        if (!s) return done(common::Result<Json>(s.error()));
                        // The colour is optional, unlike the kind and the id: leaving it out is
                        // how a caller removes one.
                        common::Status set = s.value()->setColor(params::text(params, "kind"), params::text(params, "id"),
                                                                 params::textOrNone(params, "color"));
                        if (!set.ok()) return done(common::Result<Json>(set.error()));
                        done(Json(nullptr));
                      });

  app.registerCommand("editor.sceneDecorations", "The open document's heading numbers and outline colours",
                      [&initializer](const Json&, common::Completion<Json> done) {
                        // The parameters are ignored; the answer concerns whichever document is
                        // open when the call arrives.
                        auto s = sidebar(initializer);
                        if (!s) return done(common::Result<Json>(s.error()));
                        done(s.value()->decorations());
                      });
}

}  // namespace penlore::workspace
