// The writer's ways into a script: opening one (from the tree, a card of a grid, the favourites)
// and starting a new one, whose dialog offers the project the core chooses.

#include <nlohmann/json.hpp>

#include "workspace/app.h"
#include "workspace/command_params.h"
#include "workspace/commands.h"
#include "workspace/initializer.h"
#include "workspace/project_tree.h"
#include "workspace/script_session.h"
#include "workspace/ui_store.h"

namespace penlore::workspace {

// The handlers keep a reference to the initializer, which must outlive the commands. They ask it
// for the session, tree or UI store at each call, because these are null until the database is
// open, and answer with a failure in that case.
void registerScriptOpeningCommands(App& app, AppInitializer& initializer) {
  app.registerCommand("script.open", "Opens a script: marked in the tree, loaded, shown in the script view",
                      [&initializer](const Json& params, common::Completion<Json> done) {
                        ScriptSession* session = initializer.session();
                        std::string scriptId;
                        // The parameters are read before the session is checked, so a missing
                        // scriptId is reported as bad_params even with no database open.
                        try {
                          scriptId = params::text(params, "scriptId");
                        } catch (const params::BadParams& bad) {
                          return done(common::Result<Json>::failure(bad.what(), "bad_params"));
                        }
                        if (!session) return done(common::Result<Json>::failure("The database is not open"));
                        // The answer waits for the load. The session pointer is used only after a
                        // successful open: a session destroyed meanwhile reports a failure, and
                        // that branch does not touch it.
                        session->openScript(scriptId, [session, done](common::Status opened) {
                          if (!opened.ok()) return done(common::Result<Json>(opened.error()));
                          done(session->activeScriptJson());
                        });
                      });

  app.registerCommand("script.openNewScriptDialog",
                      "Opens the new-script dialog offering the given project, else the open script's, else the "
                      "first by name",
                      [&initializer](const Json& params, common::Completion<Json> done) {
                        ProjectTree* tree = initializer.projectTree();
                        if (!tree) return done(common::Result<Json>::failure("The database is not open"));
                        try {
                          // A missing projectId is allowed and leaves the choice to the tree; a
                          // value of the wrong kind throws and becomes bad_params.
                          tree->openNewScriptDialog(params::textOrNone(params, "projectId"));
                        } catch (const params::BadParams& bad) {
                          return done(common::Result<Json>::failure(bad.what(), "bad_params"));
                        }
                        done(Json(nullptr));
                      });

  app.registerCommand("script.createProjectFirst",
                      "From the new-script dialog without projects: the new-project dialog instead",
                      [&initializer](const Json&, common::Completion<Json> done) {
                        UIStore* ui = initializer.ui();
                        if (!ui) return done(common::Result<Json>::failure("The database is not open"));
                        // The first dialog is closed before the other opens, so the two flags are
                        // never both set by this command.
                        ui->setShowNewScriptDialog(false);
                        ui->setShowNewProjectDialog(true);
                        done(Json(nullptr));
                      });
}

}  // namespace penlore::workspace
