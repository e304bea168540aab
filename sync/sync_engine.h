#pragma once
// The sync engine: pushes the persistent sync queue to the backend in bulk when a signed-in
// user and a usable connection exist, retries failures with exponential backoff, settles the
// local records ("synced", "conflict"), pulls what changed on the server, and runs the full
// sync of start-up and account changes. The queue's local half (buffer, flush, compaction,
// orphan re-queue) is store::SyncQueue; the engine attaches to it through its trigger.
//
// Everything runs on the scheduler's thread; every completion is called exactly once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/async.h"
#include "common/json.h"
#include "common/scheduler.h"
#include "store/sync_queue.h"
#include "sync/sync_status.h"

namespace penlore::store {
class Database;
}

namespace penlore::sync {

class ConnectionHealth;
class NetworkMonitor;
class RemoteDatabase;
struct SyncResult;

inline constexpr common::Millis SYNC_DEBOUNCE_TIME = 1000;
inline constexpr common::Millis RETRY_DELAY = 5000;
inline constexpr common::Millis RETRY_DELAY_CAP = 80000;
inline constexpr std::size_t SYNC_THROTTLE_THRESHOLD = 100;
inline constexpr std::size_t SYNC_THROTTLE_BATCH_SIZE = 100;
inline constexpr common::Millis SYNC_THROTTLE_DELAY_MS = 500;
inline constexpr common::Millis SYNC_TIMEOUT_MS = 10000;
inline constexpr common::Millis USER_LOOKUP_TIMEOUT_MS = 5000;

// The wait before an item may be tried again after its n-th failure (n >= 1).
common::Millis retryDelay(int failures);

// Finds the signed-in user's id: nothing when no user is signed in (the anonymous user counts
// as none). It may answer later; the engine waits at most USER_LOOKUP_TIMEOUT_MS.
using UserIdProvider = std::function<void(common::Completion<std::optional<std::string>>)>;

struct SyncEngineOptions {
  common::Millis throttleDelayMs = SYNC_THROTTLE_DELAY_MS;
};

class SyncEngine {
 public:
  // `remote` is the backend client (null: no client); `configured` whether the backend address
  // and key are set; `network` (optional) the platform's notifications.
  SyncEngine(store::Database& database, store::SyncQueue& queue, common::Scheduler& scheduler,
             RemoteDatabase* remote, bool configured, ConnectionHealth& health,
             UserIdProvider userId, NetworkMonitor* network = nullptr,
             SyncEngineOptions options = {});
  ~SyncEngine();
  SyncEngine(const SyncEngine&) = delete;
  SyncEngine& operator=(const SyncEngine&) = delete;

  // Registers for the network notifications and connects the queue's trigger to processing.
  void start();
  // Unregisters the notifications; no run is started by the trigger afterwards.
  void stop();
  bool started() const { return started_; }

  // Asks for a push run SYNC_DEBOUNCE_TIME after the last request.
  void trigger();
  // The connection check saw the backend again after an outage: the run the trigger starts
  // pushes every queued item, those waiting out a back-off included (their failures were the
  // outage's), so nothing waits for the writer's next change to be sent.
  void onBackendRecovered();
  bool triggerPending() const { return debounceTimer_ != 0; }

  // One push run. `done` (optional) receives its counts; a run that stops early (offline, lock
  // held, no user, empty queue) succeeds with `ran` false.
  void processQueue(common::Completion<PushSummary> done = {});
  // One pull run for the user.
  void pull(const std::string& userId, common::Completion<PullSummary> done = {});
  // Flush, re-queue orphans, flush, compact, push run, pull.
  void fullSync(const std::string& userId, common::Completion<FullSyncResult> done = {});

  SyncStatus status();
  common::Result<std::vector<store::RecentQueueItem>> recentItems(std::size_t limit = 25);
  // The connection state is "online" or "degraded".
  bool isOnline() const;
  bool locked() const { return locked_; }
  bool fullSyncInProgress() const { return fullSyncs_ > 0; }

  // Events for the interface (the App forwards them as toasts).
  using FailedListener = std::function<void(const SyncFailedEvent&)>;
  using NetworkListener = std::function<void(NetworkChange)>;
  std::uint64_t onSyncFailed(FailedListener listener);
  std::uint64_t onNetworkChange(NetworkListener listener);
  void removeListener(std::uint64_t id);

  struct Run;

 private:
  struct Group;
  void onNetwork(bool available);
  void runLocked(std::shared_ptr<Run> run);
  void pushEligible(std::shared_ptr<Run> run, std::vector<Group> groups, std::size_t waiting);
  void pushThrottled(std::shared_ptr<Run> run, std::shared_ptr<std::vector<Group>> groups,
                     std::size_t index, std::size_t batches);
  void settle(Run& run, const std::vector<Group>& groups, const SyncResult& result,
              bool throttled);
  void finishRun(std::shared_ptr<Run> run, common::Result<PushSummary> result);
  common::Result<PullSummary> applyServerChanges(const common::Json& changes);
  // (collection, document id) of every item in the queue, buffered ones flushed first.
  std::set<std::pair<std::string, std::string>> queuedDocuments();
  void announceFailures(const SyncStatus& status);
  std::optional<std::string> lastSyncAt(const std::string& userId);
  void storeLastSyncAt(const std::string& userId, const std::string& serverTime);

  store::Database& database_;
  store::SyncQueue& queue_;
  common::Scheduler& scheduler_;
  RemoteDatabase* remote_;
  bool configured_;
  ConnectionHealth& health_;
  UserIdProvider userId_;
  NetworkMonitor* network_;
  SyncEngineOptions options_;

  bool started_ = false;
  bool locked_ = false;
  bool pushAllWaiting_ = false;  // set by a recovery, consumed by the next run that reads the queue
  int fullSyncs_ = 0;
  common::TimerId debounceTimer_ = 0;
  common::TimerId throttleTimer_ = 0;
  std::set<std::string> announcedFailures_;
  std::uint64_t nextListener_ = 1;
  std::map<std::uint64_t, FailedListener> failedListeners_;
  std::map<std::uint64_t, NetworkListener> networkListeners_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace penlore::sync
