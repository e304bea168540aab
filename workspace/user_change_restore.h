#pragma once
// Re-opening the script that was open last, once per user: whenever the project load is not in
// progress, the restore has not been tried for the current user, the preferences name a last
// active script and no script is active. A script that no longer exists, or fails to load, is
// forgotten. A change of user id allows one new attempt.

#include <functional>
#include <optional>
#include <string>

#include "common/async.h"
#include "common/result.h"

namespace penlore::workspace {

struct LastScriptHooks {
  std::function<bool()> projectsLoading;
  std::function<std::optional<std::string>()> lastActiveScriptId;  // from the preferences
  std::function<bool()> hasActiveScript;
  std::function<bool()> noProjects;  // private and public lists both empty
  std::function<bool(const std::string&)> scriptExists;
  std::function<void(const std::string&, common::Completion<void>)> loadAndActivateScript;
  std::function<void()> clearLastActiveScript;
};

class LastScriptRestore {
 public:
  explicit LastScriptRestore(LastScriptHooks hooks) : hooks_(std::move(hooks)) {}

  // The current user's id; a different one clears the attempt.
  void userChanged(const std::string& userId);
  // Applies the rule now; returns whether an attempt was made. `done` (optional) runs once the
  // attempt has settled (at once when none was made).
  bool attempt(std::function<void()> done = {});
  bool restoreAttempted() const { return restoreAttempted_; }

 private:
  LastScriptHooks hooks_;
  std::string userId_;
  bool restoreAttempted_ = false;
};

}  // namespace penlore::workspace
