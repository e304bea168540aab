#include "workspace/user_change_restore.h"

#include "common/log.h"

namespace penlore::workspace {

void LastScriptRestore::userChanged(const std::string& userId) {
  if (userId == userId_) return;
  userId_ = userId;
  restoreAttempted_ = false;
}

bool LastScriptRestore::attempt() {
  if (restoreAttempted_) return false;
  if (hooks_.projectsLoading && hooks_.projectsLoading()) return false;
  if (hooks_.hasActiveScript && hooks_.hasActiveScript()) return false;
  const std::optional<std::string> last =
      hooks_.lastActiveScriptId ? hooks_.lastActiveScriptId() : std::nullopt;
  if (!last || last->empty()) return false;
  restoreAttempted_ = true;
  auto forget = [this] {
    if (hooks_.clearLastActiveScript) hooks_.clearLastActiveScript();
  };
  if (hooks_.noProjects && hooks_.noProjects()) {
    common::logInfo("[StatePersistence] No projects found - clearing lastActiveScriptId");
    forget();
  } else if (hooks_.scriptExists && hooks_.scriptExists(*last)) {
    common::logInfo("[StatePersistence] Restoring active script: " + *last);
    common::Status loaded = hooks_.loadAndActivateScript
                                ? hooks_.loadAndActivateScript(*last)
                                : common::Status::failure("No script loader");
    if (!loaded.ok()) {
      common::logError("[StatePersistence] Error restoring active script: " + loaded.errorMessage());
      forget();
    }
  } else {
    common::logInfo("[StatePersistence] Script " + *last +
                    " not found in loaded projects (may be deleted)");
    forget();
  }
  return true;
}

}  // namespace penlore::workspace
