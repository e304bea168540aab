#pragma once
// While a user is signed in, reads the sync status every 2000 ms (and at once when the
// user signs in) and sends it to the front end as a "sync.status" event whenever a figure
// changed. Reading the status is also what raises the one-time toast of an item that newly
// failed, so those toasts appear whether or not a view is polling.

#include <cstdint>
#include <string>

#include "common/json.h"
#include "common/scheduler.h"

namespace penlore::account {
class UserStore;
}
namespace penlore::sync {
class SyncEngine;
}

namespace penlore::workspace {

class App;

inline constexpr common::Millis kSyncStatusPollMs = 2000;

class SyncStatusFeed {
 public:
  SyncStatusFeed(App& app, sync::SyncEngine& engine, account::UserStore& users);
  ~SyncStatusFeed();
  SyncStatusFeed(const SyncStatusFeed&) = delete;
  SyncStatusFeed& operator=(const SyncStatusFeed&) = delete;

 private:
  void follow();
  void poll();

  App& app_;
  sync::SyncEngine& engine_;
  account::UserStore& users_;
  std::uint64_t observer_ = 0;
  common::TimerId timer_ = 0;
  std::string last_;  // the figures last sent, as JSON text
};

}  // namespace penlore::workspace
