#include "workspace/shortcut_global_actions.h"

#include <string>
#include <utility>
#include <vector>

#include "common/log.h"
#include "workspace/ui_store.h"

namespace penlore::workspace {

namespace {

using editor::ActionResult;

const std::vector<std::pair<std::string_view, void (UIStore::*)()>>& uiOperations() {
  static const std::vector<std::pair<std::string_view, void (UIStore::*)()>> operations = {
      {"toggleFocusMode", &UIStore::toggleFocusMode},
      {"togglePagination", &UIStore::togglePagination},
      {"toggleCommentingMode", &UIStore::toggleCommentingMode},
      {"toggleOutlineVisible", &UIStore::toggleOutlineVisible},
      {"toggleHistoryPanel", &UIStore::toggleHistoryPanel},
      {"toggleScrollSync", &UIStore::toggleScrollSync},
      {"toggleShowSceneNotes", &UIStore::toggleShowSceneNotes},
      {"toggleShowOutlinesInSidebar", &UIStore::toggleShowOutlinesInSidebar},
      {"setMinimalLayout", &UIStore::setMinimalLayout},
  };
  return operations;
}

bool isCreation(std::string_view id) { return id == "createProject" || id == "createScript"; }

bool call(const std::function<bool()>& check) { return check && check(); }

ActionResult runGlobalAction(std::string_view id, const GlobalActionTargets& targets) {
  for (const auto& [name, operation] : uiOperations()) {
    if (name != id) continue;
    if (!targets.ui) return {false, kUnknownGlobalAction};
    (targets.ui->*operation)();
    return {true, {}};
  }
  if (!isCreation(id)) return {false, kUnknownGlobalAction};
  if (!call(targets.hasCurrentUser)) return {false, kNoUserLoggedIn};
  if (id == "createProject") {
    if (!targets.ui) return {false, kNoUserLoggedIn};
    targets.ui->setShowNewProjectDialog(true);
    return {true, {}};
  }
  if (!call(targets.hasPrivateProjects) || !targets.openNewScriptDialog) return {false, kNoProjectsAvailable};
  targets.openNewScriptDialog();
  return {true, {}};
}

}  // namespace

bool runsInGlobalDispatcher(std::string_view actionId) {
  if (isCreation(actionId)) return true;
  for (const auto& entry : uiOperations()) {
    if (entry.first == actionId) return true;
  }
  return false;
}

ActionResult dispatchGlobalShortcut(std::string_view actionId, const GlobalActionTargets& targets) {
  ActionResult result = runGlobalAction(actionId, targets);
  if (result.executed) {
    common::logInfo("[Shortcuts] Global action triggered: " + std::string(actionId));
  } else {
    common::logInfo("[Shortcuts] Global action " + std::string(actionId) + " not executed: " + result.reason);
  }
  return result;
}

}  // namespace penlore::workspace
