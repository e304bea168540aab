/*
 * Decides whether the last open script should be reopened and, if so, starts the load. The stored
 * id is cleared when its script cannot be found or loaded. userChanged re-arms the single attempt
 * that attempt uses up.
 */
#include "workspace/user_change_restore.h"

#include "common/log.h"

namespace penlore::workspace {

void LastScriptRestore::userChanged(const std::string& userId) {
  if (userId == userId_) return;
  userId_ = userId;
  restoreAttempted_ = false;
}

// Returning false leaves the attempt unused: a call made while projects are loading does nothing,
// and a later call for the same user can still restore. True means the attempt is spent, even if
// the script was not found.
bool LastScriptRestore::attempt(std::function<void()> done) {
  if (!done) done = [] {};
  auto none = [&done] {
    done();
    return false;
  };
  if (restoreAttempted_) return none();
  if (hooks_.projectsLoading && hooks_.projectsLoading()) return none();
  if (hooks_.hasActiveScript && hooks_.hasActiveScript()) return none();
  const std::optional<std::string> last =
      hooks_.lastActiveScriptId ? hooks_.lastActiveScriptId() : std::nullopt;
  if (!last || last->empty()) return none();
  // Set before the load starts, so another call made while it is running returns false.
  restoreAttempted_ = true;
  auto forget = [this] {
    if (hooks_.clearLastActiveScript) hooks_.clearLastActiveScript();
  };
  if (hooks_.noProjects && hooks_.noProjects()) {
    common::logInfo("[StatePersistence] No projects found - clearing lastActiveScriptId");
    forget();
  } else if (hooks_.scriptExists && hooks_.scriptExists(*last)) {
    common::logInfo("[StatePersistence] Restoring active script: " + *last);
    if (!hooks_.loadAndActivateScript) {
      common::logError("[StatePersistence] Error restoring active script: No script loader");
      forget();
      done();
      return true;
    }
    // The hooks outlive this object's callers' use of it; the forget step is copied.
    auto clear = hooks_.clearLastActiveScript;
    // The load may still be running when true is returned; done waits for its completion.
    hooks_.loadAndActivateScript(*last, [clear, done](common::Status loaded) {
      if (!loaded.ok()) {
        common::logError("[StatePersistence] Error restoring active script: " + loaded.errorMessage());
        if (clear) clear();
      }
      done();
    });
    return true;
  } else {
    common::logInfo("[StatePersistence] Script " + *last +
                    " not found in loaded projects (may be deleted)");
    forget();
  }
  done();
  return true;
}

}  // namespace penlore::workspace
