/*
 * Carries the workspace from one user to the next by running hooks for transfer, sync and loads.
 * Ids enter through userChanged, called directly or by the observer that follow registers; it
 * compares the id with previousUserId_, records it and picks a path. firstUser and linkAccount go
 * through syncFor when a backend is configured, and carry on with local data if the sync fails.
 * Later callbacks hold a weak pointer to alive_ and test it before touching the object, so after
 * destruction the remaining work is skipped but done is still called.
 */
#include "workspace/user_change.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>

#include "account/user_store.h"
#include "common/log.h"
#include "sync/connection_health.h"
#include "workspace/app.h"
#include "workspace/store_events.h"

namespace penlore::workspace {

namespace {

constexpr const char* kCloudSyncUnavailableKey = "toasts.statePersistence.cloudSyncUnavailable";
constexpr const char* kCloudSyncUnavailable = "Cloud sync unavailable. Using local data.";
constexpr const char* kTransitionErrorKey = "toasts.statePersistence.errorDuringAccountTransition";
constexpr const char* kTransitionError = "Error during account transition";

// Calls `done` once `count` calls of the returned function have been made.
std::function<void()> countdown(std::size_t count, std::function<void()> done) {
  // With nothing to wait for, done runs here, before the caller even receives the returned
  // function.
  if (count == 0) {
    if (done) done();
    return [] {};
  }
  // The counter is shared because copies of the returned function go to several loads, and all of
  // them must lower the same number. It has no lock, so the calls must not overlap.
  auto left = std::make_shared<std::size_t>(count);
  auto finish = std::make_shared<std::function<void()>>(std::move(done));
  return [left, finish] {
    // Calls beyond the count are ignored, so done cannot run a second time.
    if (*left == 0) return;
    if (--*left == 0 && *finish) (*finish)();
  };
}

}  // namespace

// The serialiser keeps a reference to the store, so the store must outlive the observer whose id
// is returned.
store::Observable::ObserverId forwardUserStore(App& app, account::UserStore& users) {
  return forwardStore(app, users, "UserStore", [&users](const store::Observable::Fields& fields) { return users.toJson(fields); });
}

UserChangeProcedure::UserChangeProcedure(common::Scheduler& scheduler,
                                         sync::ConnectionHealth& health, UserChangeHooks hooks)
    : scheduler_(scheduler), health_(health), hooks_(std::move(hooks)) {}

// The followed store must still exist here, because the observer is removed from it.
UserChangeProcedure::~UserChangeProcedure() {
  *alive_ = false;
  if (followed_) followed_->unobserve(observer_);
}

// Without the hook no id counts as anonymous, so each user is treated as signed in.
bool UserChangeProcedure::anonymous(const std::string& userId) const {
  return hooks_.isAnonymous && hooks_.isAnonymous(userId);
}

bool UserChangeProcedure::configured() const {
  return hooks_.backendConfigured && hooks_.backendConfigured();
}

// Following a second store drops the observer on the first. The present user is passed on only
// after the observer is in place; if no user is set yet, the first change event starts the work.
void UserChangeProcedure::follow(account::UserStore& users) {
  if (followed_) followed_->unobserve(observer_);
  followed_ = &users;
  observer_ = users.observe([this, &users](const store::Observable::Fields& fields) {
    if (std::find(fields.begin(), fields.end(), "currentUser") == fields.end()) return;
    userChanged(users.currentUser() ? std::optional<std::string>(users.currentUser()->id)
                                    : std::nullopt);
  });
  if (users.currentUser()) userChanged(users.currentUser()->id);
}

// The hooks are passed as pointers into hooks_, and unset ones are left out. With three listed and
// one unset, the count is 2, and afterLoads then done run after the second completion.
void UserChangeProcedure::loadTogether(const std::string& userId,
                                       std::initializer_list<const UserChangeHooks::Load*> loads,
                                       Done done) {
  std::size_t present = 0;
  // Counted before any load starts; a load that completes synchronously would otherwise bring the
  // count to zero while others are still to be started.
  for (const auto* load : loads) present += static_cast<bool>(*load);
  auto finished = countdown(present, [this, userId, done = std::move(done), alive = std::weak_ptr<bool>(alive_)] {
    if (!alive.expired() && hooks_.afterLoads) hooks_.afterLoads(userId);
    if (done) done();
  });
  for (const auto* load : loads) {
    if (*load) (*load)(userId, finished);
  }
}

void UserChangeProcedure::userChanged(const std::optional<std::string>& userId, Done done) {
  if (!done) done = [] {};
  // An absent id leaves previousUserId_ untouched, so user A, then none, then A again is no change
  // and reloads nothing.
  if (!userId || userId->empty()) {
    done();
    return;
  }
  const std::string& next = *userId;
  if (!previousUserId_) {
    previousUserId_ = next;
    firstUser(next, std::move(done));
    return;
  }
  // A copy, because previousUserId_ is overwritten below while the old id still decides the path.
  const std::string previous = *previousUserId_;
  if (next == previous) {
    done();
    return;
  }
  // Recorded at once, so a repeated event for the same user while this change is still
  // running is recognised as no change.
  previousUserId_ = next;
  // Both anonymous to signed-in and one account to another link the local data; only the log line
  // differs.
  if (!anonymous(next)) {
    common::logInfo(anonymous(previous)
                        ? "[StatePersistence] Anonymous → Authenticated transition detected"
                        : "[StatePersistence] Account switch detected (different user login)");
    linkAccount(previous, next, std::move(done));
    return;
  }
  if (!anonymous(previous)) {
    common::logInfo("[StatePersistence] Authenticated → Anonymous transition detected (logout)");
    // The layout is stored for the new user, and loadPreferences is left out of the list, so the
    // layout on screen stays.
    if (hooks_.keepLayoutFor) hooks_.keepLayoutFor(next);
    loadTogether(next, {&hooks_.loadProjects, &hooks_.loadTrash}, std::move(done));
  } else {
    common::logInfo("[StatePersistence] User change detected, reloading data");
    loadTogether(next, {&hooks_.loadProjects, &hooks_.loadPreferences, &hooks_.loadTrash},
                 std::move(done));
  }
}

// Calls then with a failure at once when there is no sync hook, so callers need only one failure
// path.
void UserChangeProcedure::syncFor(const std::string& userId,
                                  std::function<void(common::Status)> then) {
  if (!hooks_.fullSync) {
    then(common::Status::failure("No sync engine"));
    return;
  }
  auto fullSync = hooks_.fullSync;
  health_.withTimeout<void>(
      [fullSync, userId](common::Completion<void> finished) { fullSync(userId, std::move(finished)); },
      kUserSyncTimeoutMs, "cloud-sync", std::move(then));
}

// A signed-in user with a configured backend syncs before loading, so the loads can see what the
// sync brought in. Anyone else loads directly, with firstTimeCheck among the loads.
void UserChangeProcedure::firstUser(const std::string& userId, Done done) {
  if (!anonymous(userId) && configured()) {
    std::weak_ptr<bool> alive = alive_;
    syncFor(userId, [this, alive, userId, done = std::move(done)](common::Status synced) mutable {
      if (alive.expired()) {
        done();
        return;
      }
      if (synced.ok()) {
        common::logInfo("[StatePersistence] Initial cloud sync completed, loading data...");
      } else {
        common::logWarning("[StatePersistence] Initial cloud sync failed: " + synced.errorMessage());
        if (hooks_.errorToast) hooks_.errorToast(kCloudSyncUnavailableKey, kCloudSyncUnavailable);
        health_.checkNow();
      }
      // No sample project for a signed-in user.
      loadTogether(userId, {&hooks_.loadProjects, &hooks_.loadPreferences, &hooks_.loadTrash},
                   std::move(done));
    });
    return;
  }
  loadTogether(userId,
               {&hooks_.loadProjects, &hooks_.firstTimeCheck, &hooks_.loadPreferences,
                &hooks_.loadTrash},
               std::move(done));
}

// Runs in a fixed order: transfer, sync, projects, trash, layout, afterLoads. The transfer comes
// first so that local records already belong to the account when the sync starts. A failed
// transfer or sync is logged and the reload still follows; an exception caught here ends the run
// through finish.
void UserChangeProcedure::linkAccount(const std::string& from, const std::string& to, Done done) {
  // One link runs at a time; a request made meanwhile calls done and starts nothing.
  if (linkingInProgress_) {
    done();
    return;
  }
  linkingInProgress_ = true;
  std::weak_ptr<bool> alive = alive_;
  // Ends the run whatever happened; a failure is logged and shown.
  auto finish = [this, alive, done](const std::string* error) {
    if (!alive.expired()) {
      if (error) {
        common::logError("[StatePersistence] Error during data transfer: " + *error);
        if (hooks_.errorToast) hooks_.errorToast(kTransitionErrorKey, kTransitionError);
      }
      linkingInProgress_ = false;
    }
    done();
  };
  auto reload = [this, alive, to, finish] {
    if (alive.expired()) return finish(nullptr);
    try {
      // The steps are defined last to first, since each closure captures the one that follows it.
      auto afterTrash = [this, alive, to, finish] {
        if (alive.expired()) return finish(nullptr);
        // This may run from a later callback, when the outer try block has already been left, so
        // it needs its own.
        try {
          if (hooks_.keepLayoutFor) hooks_.keepLayoutFor(to);
          // Called directly because these loads run one after another and not through
          // loadTogether, which would have called it.
          if (hooks_.afterLoads) hooks_.afterLoads(to);
          finish(nullptr);
        } catch (const std::exception& e) {
          std::string error = e.what();
          finish(&error);
        }
      };
      auto afterProjects = [this, alive, to, afterTrash] {
        if (alive.expired()) return afterTrash();
        if (hooks_.loadTrash) {
          hooks_.loadTrash(to, afterTrash);
        } else {
          afterTrash();
        }
      };
      if (hooks_.loadProjects) {
        hooks_.loadProjects(to, afterProjects);
      } else {
        afterProjects();
      }
    } catch (const std::exception& e) {
      std::string error = e.what();
      finish(&error);
    }
  };
  try {
    common::logInfo("[StatePersistence] Linking local data to account " + to);
    if (hooks_.transfer) {
      TransferResult moved = hooks_.transfer(from, to);
      if (!moved.success) {
        common::logError("[StatePersistence] Data transfer failed: " + moved.error);
      } else if (moved.projectsTransferred > 0) {
        common::logInfo("[StatePersistence] Transferred " +
                        std::to_string(moved.projectsTransferred) + " projects to account");
      } else {
        common::logInfo("[StatePersistence] No local data to transfer");
      }
    }
    if (!configured()) {
      reload();
      return;
    }
    common::logInfo("[StatePersistence] Syncing data from cloud for authenticated user...");
    syncFor(to, [this, alive, reload](common::Status synced) {
      if (!alive.expired()) {
        if (synced.ok()) {
          common::logInfo("[StatePersistence] Cloud sync completed successfully");
        } else {
          common::logWarning("[StatePersistence] Cloud sync failed: " + synced.errorMessage());
          health_.checkNow();
        }
      }
      // Reached after success and failure alike; once the object is gone, reload does no more than
      // call done.
      reload();
    });
  } catch (const std::exception& e) {
    std::string error = e.what();
    finish(&error);
  }
}

}  // namespace penlore::workspace
