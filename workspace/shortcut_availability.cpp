/*
 * Connects the global actions to the running program and keeps the shortcut store told which of
 * them would be refused. globalActionTargets() wraps the initializer's parts in callbacks, and
 * GlobalActionAvailability evaluates those once when built and again on each notice from the user
 * or project store.
 */
#include "workspace/shortcut_availability.h"

#include <nlohmann/json.hpp>

#include "account/user_store.h"
#include "store/projects_store.h"
#include "workspace/cloud_services.h"
#include "workspace/initializer.h"
#include "workspace/project_tree.h"
#include "workspace/script_session.h"
#include "workspace/shortcuts_store.h"

namespace penlore::workspace {

GlobalActionTargets globalActionTargets(AppInitializer& initializer) {
  GlobalActionTargets targets;
  targets.ui = initializer.ui();
  // These callbacks look the services up at each call, since the pointers can be null, whereas
  // targets.ui is fetched once above. The initializer is captured by reference and must outlive
  // the targets.
  targets.hasCurrentUser = [&initializer] {
    CloudServices* cloud = initializer.cloud();
    return cloud && cloud->users().currentUser().has_value();
  };
  targets.hasPrivateProjects = [&initializer] {
    ScriptSession* session = initializer.session();
    return session && !session->projects().privateProjects().empty();
  };
  targets.openNewScriptDialog = [&initializer] {
    // No project asked for: the dialog offers the core's choice (the open script's project, else
    // the first by name), as from the empty state.
    if (ProjectTree* tree = initializer.projectTree()) tree->openNewScriptDialog(std::nullopt);
  };
  return targets;
}

GlobalActionAvailability::GlobalActionAvailability(ShortcutsStore& shortcuts, account::UserStore& users,
                                                   store::ProjectsStore& projects, GlobalActionTargets targets)
    : shortcuts_(shortcuts), users_(users), projects_(projects), targets_(std::move(targets)) {
  // Both observers capture this, so the ids are kept for removal in the destructor. The direct
  // refresh() below fills the map without waiting for a first change.
  userObserver_ = users_.observe([this](const auto&) { refresh(); });
  projectsObserver_ = projects_.observe([this](const auto&) { refresh(); });
  refresh();
}

GlobalActionAvailability::~GlobalActionAvailability() {
  // The observers go first, so that no later notice can call refresh() on a destroyed object or
  // refill the refusals cleared at the end.
  users_.unobserve(userObserver_);
  projects_.unobserve(projectsObserver_);
  shortcuts_.setGlobalActionRefusals({});
}

void GlobalActionAvailability::refresh() { shortcuts_.setGlobalActionRefusals(globalActionRefusals(targets_)); }

}  // namespace penlore::workspace
