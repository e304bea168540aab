/*
 * Decides whether a global action can run now and runs it. globalActionRefusal() holds the
 * conditions; globalActionRefusals() applies it to the action table as a dry run, and
 * dispatchGlobalShortcut() applies it again right before acting, so both follow the same rules.
 */
#include "workspace/shortcut_global_actions.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/log.h"
#include "workspace/shortcut_actions.h"
#include "workspace/ui_store.h"

namespace penlore::workspace {

namespace {

using editor::ActionResult;

// This table decides which toggles and layout actions the dispatcher knows. The ids must equal
// those in shortcutActions(), since globalActionRefusals() walks that list and would not report an
// id found only here.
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

// An unset callback counts as "no"; calling an empty std::function would throw.
bool call(const std::function<bool()>& check) { return check && check(); }

}  // namespace

// The first failing condition gives the reason: createScript with neither a user nor a project is
// refused with kNoUserLoggedIn, not kNoProjectsAvailable. A missing UI store counts as an unknown
// action for toggles but as no user for the two creations.
std::optional<std::string> globalActionRefusal(std::string_view id, const GlobalActionTargets& targets) {
  const bool toggle = std::any_of(uiOperations().begin(), uiOperations().end(),
                                  [id](const auto& entry) { return entry.first == id; });
  if (toggle) return targets.ui ? std::nullopt : std::optional<std::string>(kUnknownGlobalAction);
  if (!isCreation(id)) return kUnknownGlobalAction;
  if (!call(targets.hasCurrentUser) || !targets.ui) return kNoUserLoggedIn;
  if (id == "createScript" && (!call(targets.hasPrivateProjects) || !targets.openNewScriptDialog)) {
    return kNoProjectsAvailable;
  }
  return std::nullopt;
}

// An action missing from the result would run; those outside the dispatcher, such as
// openSearchDialog, are left out as well.
std::map<std::string, std::string> globalActionRefusals(const GlobalActionTargets& targets) {
  std::map<std::string, std::string> refused;
  for (const auto& action : shortcutActions()) {
    if (!runsInGlobalDispatcher(action.id)) continue;
    if (auto reason = globalActionRefusal(action.id, targets)) refused[action.id] = *reason;
  }
  return refused;
}

bool runsInGlobalDispatcher(std::string_view actionId) {
  if (isCreation(actionId)) return true;
  for (const auto& entry : uiOperations()) {
    if (entry.first == actionId) return true;
  }
  return false;
}

ActionResult dispatchGlobalShortcut(std::string_view actionId, const GlobalActionTargets& targets) {
  ActionResult result{true, {}};
  // This check comes first because the branches below use targets.ui and openNewScriptDialog
  // without testing them; a null or unset one has already led to a refusal.
  if (auto reason = globalActionRefusal(actionId, targets)) {
    result = {false, *reason};
  } else if (actionId == "createProject") {
    targets.ui->setShowNewProjectDialog(true);
  } else if (actionId == "createScript") {
    targets.openNewScriptDialog();
  } else {
    for (const auto& [name, operation] : uiOperations()) {
      if (name == actionId) (targets.ui->*operation)();
    }
  }
  if (result.executed) {
    common::logInfo("[Shortcuts] Global action triggered: " + std::string(actionId));
  } else {
    common::logInfo("[Shortcuts] Global action " + std::string(actionId) + " not executed: " + result.reason);
  }
  return result;
}

}  // namespace penlore::workspace
