#pragma once
// Keeps ShortcutsStore's `globalActionRefusals` true to the program's state: the global actions'
// dry run again whenever the user or the projects change, so the window's dispatcher knows at
// the press whether to stop it.

#include "store/observable.h"
#include "workspace/shortcut_global_actions.h"

namespace penlore::account {
class UserStore;
}
namespace penlore::store {
class ProjectsStore;
}

namespace penlore::workspace {

class AppInitializer;
class ShortcutsStore;

// What the global actions reach in this run of the program (none of it before the database is
// open).
GlobalActionTargets globalActionTargets(AppInitializer& initializer);

class GlobalActionAvailability {
 public:
  GlobalActionAvailability(ShortcutsStore& shortcuts, account::UserStore& users, store::ProjectsStore& projects,
                           GlobalActionTargets targets);
  ~GlobalActionAvailability();
  GlobalActionAvailability(const GlobalActionAvailability&) = delete;
  GlobalActionAvailability& operator=(const GlobalActionAvailability&) = delete;

 private:
  void refresh();

  ShortcutsStore& shortcuts_;
  account::UserStore& users_;
  store::ProjectsStore& projects_;
  GlobalActionTargets targets_;
  store::Observable::ObserverId userObserver_ = 0;
  store::Observable::ObserverId projectsObserver_ = 0;
};

}  // namespace penlore::workspace
