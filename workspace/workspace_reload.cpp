#include "workspace/workspace_reload.h"

#include <string>

#include "common/log.h"
#include "workspace/initializer.h"
#include "workspace/project_tree.h"
#include "workspace/script_session.h"
#include "workspace/ui_store.h"

namespace penlore::workspace {

void reloadWorkspace(AppInitializer& initializer, std::function<void()> done) {
  ScriptSession* session = initializer.session();
  if (!session) {
    if (done) done();
    return;
  }
  common::logInfo("[StatePersistence] Reloading the workspace from the database");
  const std::string open = session->activeScriptId();
  session->flush();
  session->loadProjects();
  if (UIStore* ui = initializer.ui(); ui && !session->userId().empty()) ui->loadPreferencesFromDB(session->userId());
  if (ProjectTree* tree = initializer.projectTree()) tree->loadTrash();
  if (!open.empty() && session->scriptExists(open)) {
    session->loadAndActivateScript(open, [done](common::Status opened) {
      if (!opened) common::logError("[StatePersistence] Failed to reopen the script: " + opened.errorMessage());
      if (done) done();
    });
    return;
  }
  // The open script went with the import (a replace): the view shows no script, as a start on
  // this data would once its last script is found missing.
  if (!open.empty()) session->closeActiveScript();
  session->restoreLastActiveScript(std::move(done));
}

}  // namespace penlore::workspace
