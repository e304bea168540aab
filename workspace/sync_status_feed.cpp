/*
 * Polls the sync engine on a timer that lives only while a user is signed in. A change of
 * isAuthenticated leads to follow, which drops the old timer and either starts the poll chain or
 * sends the signed-out status once.
 */
#include "workspace/sync_status_feed.h"

#include <nlohmann/json.hpp>

#include "account/user_store.h"
#include "sync/sync_engine.h"
#include "sync/sync_status.h"
#include "workspace/app.h"

namespace penlore::workspace {

SyncStatusFeed::SyncStatusFeed(App& app, sync::SyncEngine& engine, account::UserStore& users)
    : app_(app), engine_(engine), users_(users) {
  observer_ = users_.observe([this](const store::Observable::Fields& fields) {
    for (const auto& field : fields) {
      if (field == "isAuthenticated") return follow();
    }
  });
  follow();
}

SyncStatusFeed::~SyncStatusFeed() {
  users_.unobserve(observer_);
  // The pending callback holds this object's address, so it must not outlive it.
  if (timer_) app_.scheduler().cancel(timer_);
}

void SyncStatusFeed::follow() {
  if (timer_) {
    app_.scheduler().cancel(timer_);
    timer_ = 0;
  }
  // Forgetting the last text makes the next poll send its figures even if they equal those of the
  // earlier session.
  last_.clear();
  if (users_.isAuthenticated()) return poll();
  // Signed out: the indicator says "Offline" until a user signs in again.
  app_.emit("sync.status", sync::statusForInterface(engine_.status(), false));
}

void SyncStatusFeed::poll() {
  // The timer has fired or was cancelled, so its id is dropped before a new one is set below.
  timer_ = 0;
  common::Json figures = sync::statusForInterface(engine_.status(), true);
  if (std::string text = figures.dump(); text != last_) {
    last_ = std::move(text);
    app_.emit("sync.status", figures);
  }
  timer_ = app_.scheduler().after(kSyncStatusPollMs, [this] { poll(); });
}

}  // namespace penlore::workspace
