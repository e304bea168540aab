#pragma once
// The user-change procedure: whenever the current user's id changes, the workspace follows. The
// first user of the process gets its data loaded (after an initial full sync when signed in, or
// with the first-time check when anonymous); signing in or switching accounts links the local
// data to the account, syncs and reloads; signing out keeps every local record and the layout.
// What it loads and where it keeps the layout are hooks, so hosts and the command-line tool can
// follow users with what they have.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/async.h"
#include "common/scheduler.h"
#include "store/observable.h"
#include "workspace/user_change_transfer.h"

namespace penlore::account {
class UserStore;
}
namespace penlore::sync {
class ConnectionHealth;
}

namespace penlore::workspace {

class App;

// Sends every change of the user store to the front end as a "store" event
// ({"store":"UserStore","changes":{field: value}}); returns the observer's id.
store::Observable::ObserverId forwardUserStore(App& app, account::UserStore& users);

inline constexpr common::Millis kUserSyncTimeoutMs = 10000;

struct UserChangeHooks {
  using Done = std::function<void()>;
  using Load = std::function<void(const std::string& userId, Done done)>;

  // The anonymous test of this machine, and whether the backend's address and key are set.
  std::function<bool(const std::string& userId)> isAnonymous;
  std::function<bool()> backendConfigured;
  // A full sync for the user (run under the 10000 ms limit by the procedure).
  std::function<void(const std::string& userId, common::Completion<void> done)> fullSync;
  // transferLocalDataToAccount(previous, target).
  std::function<TransferResult(const std::string& previous, const std::string& target)> transfer;
  // The loads; each calls done when finished.
  Load loadProjects;
  Load loadPreferences;
  Load loadTrash;
  Load firstTimeCheck;
  // The UI store's `currentUserId` set to the user and `preferencesLoaded` to true, every other
  // field kept, then `savePreferences`: the layout on screen becomes the user's stored layout.
  std::function<void(const std::string& userId)> keepLayoutFor;
  // An error toast with the message key and its English text (the interface shows the key's text).
  std::function<void(const std::string& key, const std::string& text)> errorToast;
  // Runs after the loads of each change; the restore rule of the last active script.
  std::function<void(const std::string& userId)> afterLoads;
};

class UserChangeProcedure {
 public:
  UserChangeProcedure(common::Scheduler& scheduler, sync::ConnectionHealth& health,
                      UserChangeHooks hooks);
  ~UserChangeProcedure();
  UserChangeProcedure(const UserChangeProcedure&) = delete;
  UserChangeProcedure& operator=(const UserChangeProcedure&) = delete;

  // The current user's id changed to `userId` (none: not known yet, nothing happens). `done`
  // (optional) runs when this change's work has finished.
  void userChanged(const std::optional<std::string>& userId, std::function<void()> done = {});

  // Follows the store's `currentUser` from now on (and its present value).
  void follow(account::UserStore& users);

  const std::optional<std::string>& previousUserId() const { return previousUserId_; }
  bool linkingInProgress() const { return linkingInProgress_; }

 private:
  using Done = std::function<void()>;
  void firstUser(const std::string& userId, Done done);
  void linkAccount(const std::string& from, const std::string& to, Done done);
  void syncFor(const std::string& userId, std::function<void(common::Status)> then);
  bool anonymous(const std::string& userId) const;
  bool configured() const;
  // Runs the given loads for the user together and calls done when all have finished.
  void loadTogether(const std::string& userId, std::initializer_list<const UserChangeHooks::Load*> loads,
                    Done done);

  common::Scheduler& scheduler_;
  sync::ConnectionHealth& health_;
  UserChangeHooks hooks_;
  std::optional<std::string> previousUserId_;
  bool linkingInProgress_ = false;
  account::UserStore* followed_ = nullptr;
  store::Observable::ObserverId observer_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace penlore::workspace
