#pragma once
// What the interface shows about sync: the status figures, the recent queue items, and the
// events behind the failed-item toast and the two network toasts.

#include <cstddef>
#include <string>
#include <vector>

#include "common/json.h"
#include "store/sync_queue.h"

namespace penlore::sync {

struct SyncStatus {
  std::size_t pending = 0;  // items with retryCount below 5
  std::size_t failed = 0;   // items with retryCount 5 or more
  std::vector<store::FailedQueueItem> failedItems;
  std::string connectionState;  // "unknown", "online", "degraded", "offline"
  bool syncInProgress = false;  // a push run holds the lock or a full sync runs
  bool fullSyncInProgress = false;
};

// An item that newly appeared among the failed items: an error toast shown for 8000 ms.
struct SyncFailedEvent {
  store::FailedQueueItem item;
  int durationMs = 8000;
};

// The failed-item toast ({"type":"error","title","description","durationMs"}) in messages: the
// title "Sync failed:" (toasts.sync.syncFailed) then " <collection>", the description the item's
// error as received, or "Failed to sync after multiple attempts" when it has none.
common::Json syncFailedToast(const SyncFailedEvent& event);

// The platform's network notifications, as the toasts "Connection restored" and
// "You're offline"; their message keys (toasts.sync.connectionRestored, toasts.sync.youreOffline).
enum class NetworkChange { Restored, Lost };
const char* networkChangeKey(NetworkChange change);

// Counts of one push run (or of the push half of a full sync).
struct PushSummary {
  bool ran = false;  // false when the run stopped before pushing (offline, no user, ...)
  std::size_t synced = 0;
  std::size_t failed = 0;
  std::size_t conflicts = 0;
  std::string error;  // why the push failed as a whole (time limit, unreadable queue)
};

// Counts of one pull.
struct PullSummary {
  std::size_t inserted = 0;
  std::size_t updated = 0;
  std::size_t errors = 0;
  std::size_t keptLocal = 0;  // rows not applied because the record still has queued changes
};

struct FullSyncResult {
  PushSummary push;
  PullSummary pull;
};

// The indicator of the account menu and the sidebar: "Offline", "Syncing...", "<n> failed",
// "<n> pending" or "Synced".
struct SyncIndicator {
  std::string state;      // "offline", "syncing", "failed", "pending", "synced"
  std::size_t count = 0;  // the failed or pending items
};
SyncIndicator syncIndicator(const SyncStatus& status, bool signedIn);
std::string syncIndicatorText(const SyncStatus& status, bool signedIn);
// The same as a message for the interface: the key mainSidebar.syncIndicator.<state> with the
// count as its value.
common::Json syncIndicatorMessage(const SyncStatus& status, bool signedIn);
// The status figures with the indicator's text ("indicator"), message ("indicatorMessage") and
// state ("indicatorState"), as the interface receives them.
common::Json statusForInterface(const SyncStatus& status, bool signedIn);

common::Json toJson(const SyncStatus& status);
common::Json toJson(const std::vector<store::RecentQueueItem>& items);
common::Json toJson(const FullSyncResult& result);

}  // namespace penlore::sync
