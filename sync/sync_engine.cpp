/*
 * Pushes queued local changes to the backend and applies the backend's changes to the local
 * database. Requests for a push are debounced into processQueue, which holds locked_ until
 * finishRun, so that one push runs at a time. runLocked folds the queue into one operation per
 * record and sends them in one bulk call or in spaced batches; settle then writes the outcome to
 * the records and the queue. fullSync tidies the queue, pushes, and pulls even when the push
 * failed. Completions of remote work hold a weak reference to alive_ and return at once when the
 * engine is gone.
 */
#include "sync/sync_engine.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>

#include "common/log.h"
#include "store/database.h"
#include "store/schemas.h"
#include "sync/bulk_sync.h"
#include "sync/connection_health.h"
#include "sync/network_monitor.h"
#include "sync/remote_database.h"
#include "sync/remote_mapping.h"

namespace penlore::sync {

using common::Error;
using common::Json;
using common::Result;

namespace {

constexpr const char* kQueue = "sync_queue";
constexpr const char* kSyncState = "sync_state";
// One fixed id, so each write of the sync state replaces the row before it.
constexpr const char* kSyncStateId = "main";
constexpr int kStoredRetryLimit = 10;  // the queue schema's bound on retryCount

// A missing field, a field of another type and an empty text all read as "", and callers treat the
// three alike.
std::string text(const Json& object, const char* field) {
  auto it = object.find(field);
  return (it != object.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

// A missing or non-integer count reads as 0, which eligible() takes as ready to send.
int retryCountOf(const Json& item) {
  auto it = item.find("retryCount");
  return (it != item.end() && it->is_number_integer()) ? it->get<int>() : 0;
}

std::optional<common::Millis> lastAttemptOf(const Json& item) {
  auto it = item.find("lastAttempt");
  if (it == item.end() || !it->is_number()) return std::nullopt;
  return it->get<common::Millis>();
}

// An item without a recorded attempt or with a count of 0 may go at once. Otherwise the time since
// its last attempt must reach the backoff: with a count of 2 that is twice RETRY_DELAY, unless the
// cap is lower. A false result therefore implies that lastAttempt is present, which runLocked
// relies on.
bool eligible(const Json& item, common::Millis now) {
  auto last = lastAttemptOf(item);
  int retries = retryCountOf(item);
  if (!last || retries == 0) return true;
  return now - *last >= retryDelay(retries);
}

// Decides which table names in a server reply may be written to the local database.
bool isSynchronised(std::string_view collection) {
  const auto& all = store::synchronisedCollections();
  return std::find(all.begin(), all.end(), collection) != all.end();
}

// ISO 8601 text (UTC, milliseconds) of a time in milliseconds.
std::string isoTime(common::Millis ms) {
  // Whole seconds and the remainder are formatted separately because strftime has no milliseconds:
  // 1500 gives 1 second and 500, hence "1970-01-01T00:00:01.500Z".
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char buffer[40];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &utc);
  char out[64];
  std::snprintf(out, sizeof out, "%s.%03dZ", buffer, static_cast<int>(ms % 1000));
  return out;
}

}  // namespace

// Exponential backoff: one failure waits RETRY_DELAY, two wait twice that, three four times. The
// doubling stops once the cap is reached, so a large count cannot overflow, and the final min
// trims the last step when it overshoots.
common::Millis retryDelay(int failures) {
  if (failures <= 0) return 0;
  common::Millis delay = RETRY_DELAY;
  for (int i = 1; i < failures && delay < RETRY_DELAY_CAP; ++i) delay *= 2;
  return std::min(delay, RETRY_DELAY_CAP);
}

// One push run: who asked, for which user, and what it has counted so far.
struct SyncEngine::Run {
  // May be empty; finishRun moves it out before calling it.
  common::Completion<PushSummary> done;
  std::string userId;
  // Grows with each call of settle, so a throttled run reports the total of its batches.
  PushSummary summary;
};

// Every queued item of one record, oldest first, and the one operation that carries them:
// pushing them one row each could let an older change overtake a newer one on the server.
struct SyncEngine::Group {
  std::string collection;
  std::string documentId;
  // Never empty, as runLocked creates a group together with its first item. It reads back() as the
  // record's newest change, so the order of the queue must be kept.
  std::vector<Json> items;
  // Empty until runLocked has built the operation. The push methods and settle dereference it
  // unchecked, so only groups that have passed that step may reach them.
  std::optional<PushOperation> operation;
};

// The queue, the scheduler and the health object must outlive the engine, since its destructor
// still calls them. remote and network may be null: pushes and pulls then end early, and network
// changes go unheard.
SyncEngine::SyncEngine(store::Database& database, store::SyncQueue& queue,
                       common::Scheduler& scheduler, RemoteDatabase* remote, bool configured,
                       ConnectionHealth& health, UserIdProvider userId, NetworkMonitor* network,
                       SyncEngineOptions options)
    : database_(database),
      queue_(queue),
      scheduler_(scheduler),
      remote_(remote),
      configured_(configured),
      health_(health),
      userId_(std::move(userId)),
      network_(network),
      options_(options) {
  // Installed for the engine's whole life, not only between start() and stop(). The lambda reaches
  // health_ through this, which is why the destructor has to clear it.
  queue_.setConnectionStateProvider(
      [this] { return std::string(connectionStateName(health_.state())); });
}

SyncEngine::~SyncEngine() {
  *alive_ = false;
  // The timer callbacks capture this without looking at alive_, so cancelling them here is what
  // keeps them from running on a destroyed engine.
  if (debounceTimer_) scheduler_.cancel(debounceTimer_);
  if (throttleTimer_) scheduler_.cancel(throttleTimer_);
  // setListener replaces whatever listener is there, so an engine that is not started leaves the
  // monitor alone.
  if (network_ && started_) network_->setListener({});
  queue_.setTrigger({});
  queue_.setConnectionStateProvider({});
  if (started_) health_.onRecovered({});
}

// A returning network, a change in the queue and a recovered backend all lead to trigger(), so
// several of them close together still give one push.
void SyncEngine::start() {
  if (network_) network_->setListener([this](bool available) { onNetwork(available); });
  queue_.setTrigger([this] { trigger(); });
  health_.onRecovered([this] { onBackendRecovered(); });
  started_ = true;
  common::logInfo("[Sync] Sync manager initialized");
}

// Ends the automatic pushes without interrupting one under way: throttleTimer_ is left alone, so a
// throttled run goes on to its remaining batches. processQueue, pull and fullSync can still be
// called directly.
void SyncEngine::stop() {
  if (network_) network_->setListener({});
  queue_.setTrigger({});
  health_.onRecovered({});
  if (debounceTimer_) scheduler_.cancel(debounceTimer_);
  debounceTimer_ = 0;
  started_ = false;
}

// Each call restarts the timer, so a burst of changes gives one run, SYNC_DEBOUNCE_TIME after the
// last of them. The id is cleared before the run so that a later call does not cancel a timer that
// has already fired.
void SyncEngine::trigger() {
  if (debounceTimer_) scheduler_.cancel(debounceTimer_);
  debounceTimer_ = scheduler_.after(SYNC_DEBOUNCE_TIME, [this] {
    debounceTimer_ = 0;
    processQueue();
  });
}

void SyncEngine::onBackendRecovered() {
  common::logInfo("[Sync] Backend reachable again - pushing the waiting queue");
  // Lets the next run that finds items in the queue send them without waiting for their backoff.
  // The flag survives runs that end earlier, since only runLocked clears it.
  pushAllWaiting_ = true;
  trigger();
}

// Degraded counts as online, in line with processQueue, which still pushes over a slow connection.
bool SyncEngine::isOnline() const {
  auto state = health_.state();
  return state == ConnectionState::Online || state == ConnectionState::Degraded;
}

void SyncEngine::onNetwork(bool available) {
  std::weak_ptr<bool> alive = alive_;
  if (available) {
    common::logInfo("[Sync] Connection restored - processing sync queue");
    // Listeners run inside the loop over the map, so a listener must not remove itself during the
    // call: that would erase the element the loop stands on. The same holds for the failure
    // listeners.
    for (auto& [id, listener] : networkListeners_) listener(NetworkChange::Restored);
    // An available network does not prove that the backend answers, and processQueue gives up
    // while the state is Offline. The push is therefore triggered only after the check; its result
    // is ignored because processQueue reads the state itself.
    health_.checkNow([this, alive](bool) {
      if (!alive.expired()) trigger();
    });
  } else {
    common::logInfo("[Sync] Connection lost - queuing changes");
    for (auto& [id, listener] : networkListeners_) listener(NetworkChange::Lost);
    health_.checkNow();
  }
}

// Both kinds of listener draw their ids from one counter, so an id belongs to a single listener.
std::uint64_t SyncEngine::onSyncFailed(FailedListener listener) {
  auto id = nextListener_++;
  failedListeners_.emplace(id, std::move(listener));
  return id;
}

std::uint64_t SyncEngine::onNetworkChange(NetworkListener listener) {
  auto id = nextListener_++;
  networkListeners_.emplace(id, std::move(listener));
  return id;
}

// Erasing from both maps is enough because the ids are distinct across them; an unknown id changes
// nothing.
void SyncEngine::removeListener(std::uint64_t id) {
  failedListeners_.erase(id);
  networkListeners_.erase(id);
}

// --- Push run

void SyncEngine::processQueue(common::Completion<PushSummary> done) {
  // Answers a call that does not hold the lock. Going through finishRun instead would release the
  // lock of the run that does.
  auto finishEarly = [&done](PushSummary summary = {}) {
    if (done) done(std::move(summary));
  };
  if (health_.state() == ConnectionState::Offline) {
    common::logInfo("[Sync] Skipping sync - connection is offline");
    finishEarly();
    return;
  }
  common::logInfo(std::string("[Sync] Processing sync queue - connection state: ") +
                  connectionStateName(health_.state()));
  // A call during another run is not remembered: it completes at once with an empty summary, and
  // its items stay in the queue for a later run.
  if (locked_) {
    finishEarly();
    return;
  }
  // From here each path has to end in finishRun, the one place that clears locked_; a path that
  // missed it would block every later push.
  locked_ = true;
  auto run = std::make_shared<Run>();
  run->done = std::move(done);

  if (!configured_) {
    common::logInfo("[Sync] Supabase not configured, skipping sync");
    finishRun(run, run->summary);
    return;
  }
  if (!remote_) {
    common::logInfo("[Sync] Supabase client not available, skipping sync");
    finishRun(run, run->summary);
    return;
  }
  const ConnectionState state = health_.state();
  if (state == ConnectionState::Offline) {
    common::logInfo("[Sync] Skipping sync - connection is offline");
    finishRun(run, run->summary);
    return;
  }
  if (state == ConnectionState::Degraded) {
    common::logInfo("[Sync] Proceeding with sync - connection is degraded (slow but available)");
  } else {
    common::logInfo(std::string("[Sync] Proceeding with sync - connection state: ") +
                    connectionStateName(state));
  }

  if (!userId_) {
    common::logInfo("[Sync] No authenticated user, keeping items in queue");
    finishRun(run, run->summary);
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  // The lookup has a time limit because the lock is already held: a provider that never answered
  // would otherwise stop all pushing.
  health_.withTimeout<std::optional<std::string>>(
      userId_, USER_LOOKUP_TIMEOUT_MS, "get-user-id",
      [this, alive, run](Result<std::optional<std::string>> user) {
        if (alive.expired()) return;
        // A failed lookup completes with the unchanged summary, not with an error, unlike a failed
        // read of the queue in runLocked.
        if (!user.ok()) {
          if (user.error().code == "timeout") {
            common::logWarning("[Sync] getUserId timed out, skipping sync");
          } else {
            common::logError("[Sync] Error processing sync queue: " + user.errorMessage());
          }
          finishRun(run, run->summary);
          return;
        }
        // An empty or anonymous id counts as signed out, and the items wait in the queue until
        // there is an account to send them under. The optional is tested first because the other
        // two tests dereference it.
        if (!*user || (*user)->empty() || queue_.isAnonymousUser(**user)) {
          common::logInfo("[Sync] No authenticated user, keeping items in queue");
          finishRun(run, run->summary);
          return;
        }
        run->userId = **user;
        // An exception thrown while the push is being prepared must not leave the callback with
        // the lock still held.
        try {
          runLocked(run);
        } catch (const std::exception& e) {
          common::logError(std::string("[Sync] Error processing sync queue: ") + e.what());
          finishRun(run, Error{e.what()});
        }
      });
}

// Expects the lock to be held and run->userId to be set. It either finishes the run itself or
// hands it to pushEligible or pushThrottled, which then finish it.
void SyncEngine::runLocked(std::shared_ptr<Run> run) {
  auto read = queue_.items();
  if (!read) {
    common::logError("[Sync] Error processing sync queue: " + read.errorMessage());
    run->summary.error = read.errorMessage();
    finishRun(run, read.error());
    return;
  }
  std::vector<Json> all = read.value();
  auto* items = &all;
  if (items->empty()) {
    common::logInfo("[Sync] Sync queue is empty");
    finishRun(run, run->summary);
    return;
  }

  // Items that failed five times start afresh now that a run can send them.
  std::vector<Json*> reset;
  // The pointers refer into the vector, which must not be resized while they are in use.
  // Collecting them first avoids a transaction when nothing needs a reset.
  for (Json& item : *items) {
    if (retryCountOf(item) >= store::kMaxRetryCount) reset.push_back(&item);
  }
  if (!reset.empty()) {
    common::logInfo("[Sync] Reset retry count for " + std::to_string(reset.size()) +
                    " failed items (retrying now that sync is available)");
    // A failed update ends the loop and then the run, so nothing is sent when the reset could not
    // be stored.
    auto written = database_.transaction([&]() -> common::Status {
      for (Json* item : reset) {
        std::string previous = text(*item, "error");
        common::logInfo("[Sync] Reset item: " + text(*item, "collectionName") + "/" +
                        text(*item, "documentId") + " (" + text(*item, "operation") +
                        ") - previous error: \"" + (previous.empty() ? "none" : previous) +
                        "\", retries: " + std::to_string(retryCountOf(*item)));
        (*item)["retryCount"] = 0;
        // With a count of 0 and no last attempt, eligible() lets the item go in this very run.
        item->erase("lastAttempt");
        item->erase("error");
        if (auto status = queue_.updateItem(*item); !status) return status;
      }
      return {};
    });
    if (!written) {
      common::logError("[Sync] Error processing sync queue: " + written.errorMessage());
      run->summary.error = written.errorMessage();
      finishRun(run, written.error());
      return;
    }
  }

  // One group per record, in the order of its oldest item.
  std::vector<Group> groups;
  // Maps a record to its position in groups. Positions stay valid when the vector grows, where
  // pointers would not.
  std::map<std::pair<std::string, std::string>, std::size_t> index;
  for (Json& item : *items) {
    auto key = std::make_pair(text(item, "collectionName"), text(item, "documentId"));
    // emplace leaves an existing entry as it is, so added is true only for a record's first item.
    // A queue of A1, B1, A2 gives the groups A with A1 and A2, then B with B1.
    auto [it, added] = index.emplace(key, groups.size());
    if (added) groups.push_back(Group{key.first, key.second, {}, std::nullopt});
    groups[it->second].items.push_back(std::move(item));
  }

  const common::Millis now = scheduler_.now();
  // Read and cleared in one step, so a recovery lifts the backoff for a single run.
  const bool pushAll = std::exchange(pushAllWaiting_, false);
  std::vector<Group> ready;
  std::size_t readyItems = 0;
  std::optional<common::Millis> nextEligible;
  for (Group& group : groups) {
    // One eligible item takes its whole group along, including items still in backoff, because the
    // record travels as one operation. The loop has no early exit, so that nextEligible sees each
    // waiting item.
    bool any = false;
    for (const Json& item : group.items) {
      if (pushAll || eligible(item, now)) {
        any = true;
      } else {
        // The dereference holds because eligible() returns false only for an item that has a last
        // attempt. With an attempt at 1000 and a count of 1, the item is due at 1000 +
        // RETRY_DELAY.
        common::Millis at = *lastAttemptOf(item) + retryDelay(retryCountOf(item));
        if (!nextEligible || at < *nextEligible) nextEligible = at;
      }
    }
    if (any) {
      readyItems += group.items.size();
      ready.push_back(std::move(group));
    }
  }
  // Moving the items into groups left the vector's length unchanged, so size() is still the full
  // count. With three items of a ready record and two of a waiting one, readyItems is 3 and
  // waiting is 2.
  const std::size_t waiting = items->size() - readyItems;
  if (ready.empty()) {
    // Used for the log line only: no timer is set here, so the retry needs a later trigger. The
    // seconds are rounded up, so 1200 ms shows as 2s, and a time already past shows as 0s.
    common::Millis wait = nextEligible ? std::max<common::Millis>(0, *nextEligible - now) : 0;
    common::logInfo("[Sync] " + std::to_string(items->size()) + " items waiting for retry (next in " +
                    std::to_string((wait + 999) / 1000) + "s)");
    finishRun(run, run->summary);
    return;
  }

  // The records as they are pushed: a queued record, or only the id when it carries none;
  // records of the anonymous user go out under the signed-in user.
  for (Group& group : ready) {
    // The newest item decides the operation. A delete makes the earlier changes of the record
    // pointless, so only its id is sent.
    const Json& newest = group.items.back();
    if (text(newest, "operation") == "delete") {
      group.operation = PushOperation::remove(group.collection, group.documentId);
      continue;
    }
    // Walks back to the item just after the last delete, so that fields from before the deletion
    // do not return in a recreated record. For insert, delete, insert, update it starts at index 3
    // and stops at 2, and only the last two are merged.
    std::size_t first = group.items.size() - 1;
    while (first > 0 && text(group.items[first - 1], "operation") != "delete") --first;
    Json record = Json::object();
    // Merged from oldest to newest, so a later value replaces an earlier one while fields the
    // later item does not mention remain. Items without an object in "data" add nothing.
    for (std::size_t i = first; i < group.items.size(); ++i) {
      auto data = group.items[i].find("data");
      if (data != group.items[i].end() && data->is_object()) record.update(*data);
    }
    if (!record.contains("id")) record["id"] = group.documentId;
    auto owner = record.find("userId");
    if (owner != record.end() && owner->is_string() &&
        queue_.isAnonymousUser(owner->get<std::string>())) {
      *owner = run->userId;
    }
    // The operation takes the newest item's name but carries the merged fields: an insert followed
    // by an update goes out as "update" with the data of both.
    group.operation = PushOperation::upsert(group.collection, text(newest, "operation"),
                                            group.documentId, std::move(record));
  }

  // The threshold counts queue items, while the batches below are cut by record, so a batch may
  // carry more items than SYNC_THROTTLE_BATCH_SIZE.
  if (readyItems > SYNC_THROTTLE_THRESHOLD) {
    common::logInfo("[Sync] Large queue detected (" + std::to_string(readyItems) +
                    " items) - using throttled sync");
    // Division rounded up: with a batch size of 20, 41 records would give (41 + 19) / 20 = 3
    // batches.
    const std::size_t batches =
        (ready.size() + SYNC_THROTTLE_BATCH_SIZE - 1) / SYNC_THROTTLE_BATCH_SIZE;
    common::logInfo("[Sync] Throttled sync: " + std::to_string(batches) + " batches of " +
                    std::to_string(SYNC_THROTTLE_BATCH_SIZE) + " items");
    pushThrottled(run, std::make_shared<std::vector<Group>>(std::move(ready)), 0, batches);
    return;
  }
  pushEligible(run, std::move(ready), waiting);
}

// Sends all groups in one call under a time limit. The operations are copied out first, because
// the groups themselves must survive until the reply, when settle needs their items.
void SyncEngine::pushEligible(std::shared_ptr<Run> run, std::vector<Group> groups,
                              std::size_t waiting) {
  std::size_t count = 0;
  std::vector<PushOperation> operations;
  for (const Group& group : groups) {
    count += group.items.size();
    operations.push_back(*group.operation);
  }
  common::logInfo("[Sync] Processing " + std::to_string(count) + " items using BULK sync (" +
                  std::to_string(waiting) + " waiting for backoff)");
  auto shared = std::make_shared<std::vector<Group>>(std::move(groups));
  // The request captures the remote and its own operations rather than this, so it does not depend
  // on the engine's members.
  RemoteDatabase* remote = remote_;
  std::weak_ptr<bool> alive = alive_;
  health_.withTimeout<SyncResult>(
      [remote, operations = std::move(operations)](common::Completion<SyncResult> done) {
        bulkPush(*remote, operations, std::move(done));
      },
      SYNC_TIMEOUT_MS, "bulk-sync",
      [this, alive, run, shared](Result<SyncResult> result) {
        if (alive.expired()) return;
        if (!result.ok()) {
          // The time limit: the connection is now degraded and every item stays as it was.
          common::logError("[Sync] Error processing sync queue: " + result.errorMessage());
          run->summary.error = result.errorMessage();
          finishRun(run, result.error());
          return;
        }
        common::logInfo("[Sync] Bulk sync result: " + std::to_string(result->synced) +
                        " synced, " + std::to_string(result->failed) + " failed, " +
                        std::to_string(result->conflicts.size()) + " conflicts");
        if (result->synced > 0) health_.resetAttempts();
        // settle throws when the local database fails. Catching that here ends the run with an
        // error and releases the lock.
        try {
          settle(*run, *shared, *result, false);
        } catch (const std::exception& e) {
          common::logError(std::string("[Sync] Error processing sync queue: ") + e.what());
          finishRun(run, Error{e.what()});
          return;
        }
        common::logInfo("[Sync] Bulk sync queue processing complete");
        finishRun(run, run->summary);
      });
}

// Sends one batch, settles it and calls itself for the next one after a delay, until batch equals
// batches. Because each batch is settled before the next starts, stopping midway keeps what the
// earlier ones achieved.
void SyncEngine::pushThrottled(std::shared_ptr<Run> run,
                               std::shared_ptr<std::vector<Group>> groups, std::size_t batch,
                               std::size_t batches) {
  if (batch == batches) {
    common::logInfo("[Sync] Throttled sync complete: " + std::to_string(run->summary.synced) +
                    " synced, " + std::to_string(run->summary.failed) + " failed");
    finishRun(run, run->summary);
    return;
  }
  // Checked before each batch. The items of the remaining groups are still in the queue, as only
  // settle removes them, so the run ends normally with the totals so far.
  if (health_.state() == ConnectionState::Offline) {
    common::logInfo("[Sync] Went offline during throttled sync, pausing");
    finishRun(run, run->summary);
    return;
  }
  // With a batch size of 20 and 45 groups, batch 2 covers the indexes 40 to 44; the min cuts the
  // last batch short.
  const std::size_t first = batch * SYNC_THROTTLE_BATCH_SIZE;
  const std::size_t last = std::min(groups->size(), first + SYNC_THROTTLE_BATCH_SIZE);
  auto slice = std::make_shared<std::vector<Group>>();
  std::vector<PushOperation> operations;
  std::size_t count = 0;
  for (std::size_t i = first; i < last; ++i) {
    count += (*groups)[i].items.size();
    operations.push_back(*(*groups)[i].operation);
    // The operation is copied before the group is moved. The emptied slot is not read again, since
    // later batches start beyond it.
    slice->push_back(std::move((*groups)[i]));
  }
  common::logInfo("[Sync] Processing batch " + std::to_string(batch + 1) + "/" +
                  std::to_string(batches) + " (" + std::to_string(count) + " items)");
  std::weak_ptr<bool> alive = alive_;
  bulkPush(*remote_, std::move(operations),
           [this, alive, run, groups, slice, batch, batches](Result<SyncResult> result) {
             if (alive.expired()) return;
             try {
               // Thrown so that a failed call and a failed settle share the one path that records
               // the error and finishes the run.
               if (!result.ok()) throw std::runtime_error(result.errorMessage());
               if (result->synced > 0) health_.resetAttempts();
               settle(*run, *slice, *result, true);
             } catch (const std::exception& e) {
               common::logError(std::string("[Sync] Error during throttled sync: ") + e.what());
               run->summary.error = e.what();
               finishRun(run, Error{e.what()});
               return;
             }
             // After the last batch the closing branch is entered directly, without a delay.
             if (batch + 1 == batches) {
               pushThrottled(run, groups, batch + 1, batches);
               return;
             }
             common::logInfo("[Sync] Throttle delay: " + std::to_string(options_.throttleDelayMs) +
                             "ms");
             // The lock stays held during the delay, so pushes triggered meanwhile return early
             // from processQueue. The callback needs no alive_ check because the destructor
             // cancels this timer.
             throttleTimer_ = scheduler_.after(options_.throttleDelayMs,
                                               [this, run, groups, batch, batches] {
                                                 throttleTimer_ = 0;
                                                 pushThrottled(run, groups, batch + 1, batches);
                                               });
           });
}

// Flushes first because the lookup reads the stored queue, where buffered changes do not show. It
// throws when the read fails, so that no pull is applied without knowing which records have
// changes waiting.
std::set<std::pair<std::string, std::string>> SyncEngine::queuedDocuments() {
  if (auto flushed = queue_.flush(); !flushed) {
    common::logError("[Sync] Error flushing sync queue: " + flushed.errorMessage());
  }
  std::set<std::pair<std::string, std::string>> out;
  auto all = database_.findFields(kQueue, {"collectionName", "documentId"});
  if (!all) throw std::runtime_error(all.errorMessage());
  for (const Json& item : *all) out.insert({text(item, "collectionName"), text(item, "documentId")});
  return out;
}

// Sorts each pushed record into conflict, error or success, in that order; success is simply its
// absence from both lists. Conflicts and successes leave the queue, while errors stay with a
// higher retry count. Any database failure is thrown, and both callers catch it.
void SyncEngine::settle(Run& run, const std::vector<Group>& groups, const SyncResult& result,
                        bool throttled) {
  std::map<std::pair<std::string, std::string>, const SyncConflict*> conflicts;
  std::map<std::pair<std::string, std::string>, const SyncError*> errors;
  // The maps point into result, which outlives this call. emplace keeps the first entry when a
  // record is reported twice.
  for (const auto& c : result.conflicts) conflicts.emplace(std::make_pair(c.tableName, c.documentId), &c);
  for (const auto& e : result.errors) errors.emplace(std::make_pair(e.tableName, e.documentId), &e);
  run.summary.ran = true;
  run.summary.synced += result.synced;
  run.summary.failed += result.failed;
  run.summary.conflicts += result.conflicts.size();

  // Changes made while the push was under way have queue items of their own; their records
  // stay "pending" so that nothing marks an unsent change as synced.
  std::set<std::string> pushedIds;
  for (const Group& group : groups) {
    for (const Json& item : group.items) pushedIds.insert(text(item, "id"));
  }
  std::set<std::pair<std::string, std::string>> changedSince;
  // Changes made during the push may still be buffered, and the queries below see only stored
  // items.
  if (auto flushed = queue_.flush(); !flushed) {
    common::logError("[Sync] Error flushing sync queue: " + flushed.errorMessage());
  }
  // Only the pushed records matter: each is looked up through the queue's record index rather
  // than reading the whole queue once per batch.
  for (const Group& group : groups) {
    store::Query ofRecord;
    ofRecord.whereField = "collectionName";
    ofRecord.whereEquals = group.collection;
    ofRecord.andEquals = {{"documentId", group.documentId}};
    auto queued = database_.findFields(kQueue, {"id"}, ofRecord);
    if (!queued) throw std::runtime_error(queued.errorMessage());
    for (const Json& item : *queued) {
      // An item that was not pushed was queued after this run read the queue. With q1 and q2
      // pushed and q3 now present, the record counts as changed; one such item is enough.
      if (!pushedIds.count(text(item, "id"))) {
        changedSince.insert({group.collection, group.documentId});
        break;
      }
    }
  }

  const common::Millis now = scheduler_.now();
  std::vector<std::string> remove;
  // The new state of the records and the removal of their items belong in one transaction, so that
  // a record is not marked synced while its item stays queued, or the reverse.
  auto status = database_.transaction([&]() -> common::Status {
    for (const Group& group : groups) {
      const auto key = std::make_pair(group.collection, group.documentId);
      const std::string name = group.collection + "/" + group.documentId;
      const bool changed = changedSince.count(key) > 0;
      if (auto c = conflicts.find(key); c != conflicts.end()) {
        common::logWarning("[Sync] Conflict for " + name);
        auto local = database_.findById(group.collection, group.documentId);
        if (!local) return local.error();
        // A record edited again since the push is not marked: its newer change is still queued and
        // will be judged by its own push.
        if (*local && !changed) {
          Json record = std::move(**local);
          record["syncStatus"] = "conflict";
          record["remoteModifiedAt"] = now;
          if (auto written = database_.upsert(group.collection, record); !written) {
            return written.error();
          }
        }
        // A conflict is not retried, so its items leave the queue whether or not the record was
        // marked.
        for (const Json& item : group.items) remove.push_back(text(item, "id"));
        continue;
      }
      if (auto e = errors.find(key); e != errors.end()) {
        const SyncError& error = *e->second;
        const std::string message = error.error.empty() ? "Bulk sync error" : error.error;
        const Json details = {{"tableName", error.tableName},
                              {"documentId", error.documentId},
                              {"operation", error.operation},
                              {"error", error.error},
                              {"retryable", error.retryable}};
        if (throttled) {
          common::logError("[Sync] Throttled batch error for " + name + ": " + message);
        } else {
          common::logError("[Sync] Error for " + name + ": " + message);
          common::logError("[Sync] Error details: " + common::dumpJson(details));
        }
        // The whole group failed as one operation, so each of its items records the failure. The
        // loop copies the items because the groups are const.
        for (Json item : group.items) {
          // The clamp keeps the value within the schema: a count of 10 stays 10 instead of
          // becoming 11.
          item["retryCount"] = std::min(kStoredRetryLimit, retryCountOf(item) + 1);
          item["lastAttempt"] = now;
          item["error"] = message;
          if (auto written = queue_.updateItem(item); !written) return written;
        }
        continue;
      }
      // A pushed delete has no local record to mark, so only its queue items are removed.
      if (!group.operation->isDelete()) {
        auto local = database_.findById(group.collection, group.documentId);
        if (!local) return local.error();
        if (*local) {
          Json record = std::move(**local);
          if (!changed) {
            record["syncStatus"] = "synced";
            record["remoteModifiedAt"] = now;
          }
          // Written even when the record has changed since: runLocked sends records of the
          // anonymous user under the signed-in one, and the local copy has to name the same owner.
          if (group.collection == "projects" || group.collection == "user_preferences") {
            record["userId"] = run.userId;
          }
          if (auto written = database_.upsert(group.collection, record); !written) {
            return written.error();
          }
        } else {
          common::logWarning("[Sync] Document " + name +
                             " not found locally after sync (likely deleted)");
        }
      }
      for (const Json& item : group.items) remove.push_back(text(item, "id"));
    }
    if (!remove.empty()) {
      auto removed = queue_.removeItems(remove);
      if (!removed) return removed.error();
    }
    return {};
  });
  if (!status) throw std::runtime_error(status.errorMessage());
}

// The lock is released before any callback runs, so that a listener or the completion can start
// another push and status() no longer counts this one. done is moved out of the run, so it cannot
// be called twice through it.
void SyncEngine::finishRun(std::shared_ptr<Run> run, Result<PushSummary> result) {
  locked_ = false;
  announceFailures(status());
  auto done = std::move(run->done);
  if (done) done(std::move(result));
}

// --- Pull

std::optional<std::string> SyncEngine::lastSyncAt(const std::string& userId) {
  // A failed read, a missing row, an empty time and another account's row all give nullopt, which
  // pull passes on in place of a time.
  auto state = database_.findById(kSyncState, kSyncStateId);
  if (!state) {
    common::logError("[Sync] Error getting last sync timestamp: " + state.errorMessage());
    return std::nullopt;
  }
  if (!*state) return std::nullopt;
  const std::string at = text(**state, "lastSyncAt");
  if (at.empty()) return std::nullopt;
  // The time of another account's last pull says nothing about this account's rows.
  const std::string owner = text(**state, "lastSyncUserId");
  // A stored time without an owner is accepted for any user.
  if (!owner.empty() && owner != userId) return std::nullopt;
  return at;
}

// The user is stored with the time so that lastSyncAt can refuse it to another account. A failed
// write is only logged: the older time stays, and the next pull asks again from there.
void SyncEngine::storeLastSyncAt(const std::string& userId, const std::string& serverTime) {
  Json state = {{"id", kSyncStateId}, {"lastSyncAt", serverTime}, {"lastSyncUserId", userId}};
  if (auto written = database_.upsert(kSyncState, state); !written) {
    common::logError("[Sync] Error setting last sync timestamp: " + written.errorMessage());
  }
}

void SyncEngine::pull(const std::string& userId, common::Completion<PullSummary> done) {
  // Counts as a success with an empty summary, whereas fullSync reports the same situation as an
  // error.
  if (!configured_ || !remote_) {
    common::logInfo("[Sync] Supabase not configured, skipping pull");
    if (done) done(PullSummary{});
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  pullChanges(*remote_, userId, lastSyncAt(userId),
              [this, alive, userId, done = std::move(done)](Result<Json> changes) {
                if (alive.expired()) return;
                Result<PullSummary> applied =
                    changes.ok() ? applyServerChanges(*changes) : Result<PullSummary>(changes.error());
                // Returning before the new time is stored makes the next pull start from the old
                // one and fetch the same changes again.
                if (!applied.ok()) {
                  common::logError("[Sync] Error pulling server changes: " + applied.errorMessage());
                  if (done) done(applied.error());
                  return;
                }
                const Json& serverTime = (*changes)["server_time"];
                // The server's own time is kept, so the local clock does not affect the next pull.
                // When the value is not text and parseTimestamp yields nothing, 0 gives
                // "1970-01-01T00:00:00.000Z", and the next pull starts from there.
                storeLastSyncAt(userId, serverTime.is_string()
                                            ? serverTime.get<std::string>()
                                            : isoTime(parseTimestamp(serverTime).value_or(0)));
                common::logInfo("[Sync] Successfully pulled and applied server changes");
                if (done) done(std::move(applied));
              });
}

// Merges a server reply into the local collections without touching records that have changes in
// the queue. A faulty row is counted and skipped; a failed transaction ends the whole call.
Result<PullSummary> SyncEngine::applyServerChanges(const Json& changes) {
  if (!changes.is_object()) return Error{"Invalid response from server"};
  std::string line = "[Sync] Applying server changes: ";
  bool firstTable = true;
  for (auto it = changes.begin(); it != changes.end(); ++it) {
    if (it.key() == "server_time") continue;
    line += (firstTable ? "" : ", ") + it.key() + ":" +
            std::to_string(it->is_array() ? it->size() : 0);
    firstTable = false;
  }
  common::logInfo(line);

  std::set<std::pair<std::string, std::string>> queued;
  try {
    queued = queuedDocuments();
  } catch (const std::exception& e) {
    return Error{e.what()};
  }
  const common::Millis now = scheduler_.now();
  PullSummary summary;
  for (auto it = changes.begin(); it != changes.end(); ++it) {
    const std::string& table = it.key();
    if (table == "server_time") continue;
    if (!isSynchronised(table)) {
      common::logInfo("[Sync] Unknown table: " + table);
      continue;
    }
    if (!it->is_array()) continue;
    // Kept per table and added to the summary only after the transaction has succeeded.
    std::size_t inserted = 0, updated = 0;
    // Each table has a transaction of its own, so tables applied before a failure stay written.
    // Pulling them again is harmless to the counts of records, as rows are matched by id.
    auto status = database_.transaction([&]() -> common::Status {
      for (const Json& row : *it) {
        const std::string id = row.is_object() ? text(row, "id") : std::string();
        // Counts and logs but does not stop: the callers continue with the next row, and the
        // transaction still ends with success.
        auto fail = [&](const std::string& message) {
          ++summary.errors;
          common::logError("[Sync] Error applying " + table + "/" + id + ": " + message);
        };
        if (id.empty()) {
          fail("Row has no id");
          continue;
        }
        if (queued.count({table, id})) {
          // A local change of this record has not reached the server yet; taking the server's
          // older copy now would lose it. Its push settles the record instead.
          ++summary.keptLocal;
          common::logInfo("[Sync] Keeping queued local changes of " + table + "/" + id);
          continue;
        }
        std::vector<std::string> nullFields;
        auto mapped = mapIncomingRow(table, row, &nullFields);
        if (!mapped) {
          fail(mapped.errorMessage());
          continue;
        }
        auto existing = database_.findById(table, id);
        if (!existing) {
          fail(existing.errorMessage());
          continue;
        }
        Json record;
        if (*existing) {
          record = std::move(**existing);
          // A null column means that the field was cleared. mapIncomingRow leaves it out, so
          // update() alone would keep the old value: {title: "A", note: "x"} with a row of title
          // "B" and note null becomes {title: "B"}. Local fields that the row does not mention are
          // kept.
          for (const auto& field : nullFields) record.erase(field);
          record.update(*mapped);
        } else {
          record = std::move(*mapped);
          // A record new to this device has no local edit time, so the time of the pull stands in
          // unless the row brings one.
          if (!record.contains("localModifiedAt")) record["localModifiedAt"] = now;
        }
        record["syncStatus"] = "synced";
        record["remoteModifiedAt"] = now;
        if (auto written = database_.upsert(table, record); !written) {
          fail(written.errorMessage());
          continue;
        }
        // Moving the record out leaves the optional itself filled, so the test still tells an
        // update from an insert.
        ++(*existing ? updated : inserted);
      }
      return {};
    });
    if (!status) return status.error();
    summary.inserted += inserted;
    summary.updated += updated;
    if (inserted + updated > 0) {
      common::logInfo("[Sync] " + table + ": " + std::to_string(inserted) + " inserted, " +
                      std::to_string(updated) + " updated");
    }
  }
  common::logInfo("[Sync] Applied: " + std::to_string(summary.inserted) + " inserted, " +
                  std::to_string(summary.updated) + " updated, " +
                  std::to_string(summary.errors) + " errors");
  return summary;
}

// --- Full sync

void SyncEngine::fullSync(const std::string& userId, common::Completion<FullSyncResult> done) {
  if (!configured_ || !remote_ || userId.empty()) {
    common::logInfo("[Sync] Cannot perform full sync - Supabase not configured or no user");
    if (done) done(Error{"Supabase not configured or no user"});
    return;
  }
  // A counter rather than a flag, because calls may overlap. Each call lowers it once, either in
  // fail or on success.
  ++fullSyncs_;
  auto fail = [this](const std::string& message, common::Completion<FullSyncResult>& done,
                     std::string code = {}) {
    common::logError("[Sync] Full sync failed: " + message);
    --fullSyncs_;
    if (done) done(Error{message, std::move(code)});
  };
  // The order matters: the first flush stores buffered changes before orphans are looked for, and
  // the second stores what requeueOrphans may have left in the buffer, so that compact() and the
  // push work on the stored queue.
  if (auto flushed = queue_.flush(); !flushed) return fail(flushed.errorMessage(), done);
  if (auto requeued = queue_.requeueOrphans(); !requeued) return fail(requeued.errorMessage(), done);
  if (auto flushed = queue_.flush(); !flushed) return fail(flushed.errorMessage(), done);
  auto compacted = queue_.compact();
  if (!compacted) return fail(compacted.errorMessage(), done);
  if (*compacted > 0) {
    common::logInfo("[Sync] Compacted " + std::to_string(*compacted) +
                    " duplicate items before push");
  }
  std::weak_ptr<bool> alive = alive_;
  // Shared because both the failure and the success path of the nested callbacks need the same
  // completion.
  auto shared = std::make_shared<common::Completion<FullSyncResult>>(std::move(done));
  processQueue([this, alive, userId, shared, fail](Result<PushSummary> pushed) {
    if (alive.expired()) return;
    FullSyncResult result;
    // A failed push is noted in the result but does not stop the pull. Changes that were not sent
    // are still queued, and applyServerChanges skips those records, so the pull does not overwrite
    // them.
    if (pushed.ok()) {
      result.push = *pushed;
    } else {
      result.push.error = pushed.errorMessage();
    }
    pull(userId, [this, alive, shared, result, fail](Result<PullSummary> pulled) mutable {
      if (alive.expired()) return;
      if (!pulled.ok()) {
        fail(pulled.errorMessage(), *shared, pulled.error().code);
        return;
      }
      result.pull = *pulled;
      // Lowered before the completion runs, so that a status() call from inside it no longer
      // counts this sync.
      --fullSyncs_;
      common::logInfo("[Sync] Full sync completed successfully");
      if (*shared) (*shared)(std::move(result));
    });
  });
}

// --- Status

SyncStatus SyncEngine::status() {
  SyncStatus out;
  // A failed read is logged and leaves the counts at their defaults; the connection and progress
  // fields are still filled in.
  if (auto queued = queue_.status(); queued.ok()) {
    out.pending = queued->pending;
    out.failed = queued->failed;
    out.failedItems = std::move(queued->failedItems);
  } else {
    common::logError("[Sync] Error reading sync status: " + queued.errorMessage());
  }
  out.connectionState = connectionStateName(health_.state());
  out.fullSyncInProgress = fullSyncs_ > 0;
  // The lock covers only the push, so the counter is needed to show progress during the pull of a
  // full sync.
  out.syncInProgress = locked_ || out.fullSyncInProgress;
  // Reading the status can therefore call the failure listeners.
  announceFailures(out);
  return out;
}

// Tells the listeners of each failed item once. If a and b were announced and the list is now b
// and c, only c is reported; a is forgotten and would be reported again on its return.
void SyncEngine::announceFailures(const SyncStatus& status) {
  std::set<std::string> current;
  for (const auto& item : status.failedItems) {
    current.insert(item.id);
    if (announcedFailures_.count(item.id)) continue;
    SyncFailedEvent event;
    event.item = item;
    for (auto& [id, listener] : failedListeners_) listener(event);
  }
  // An item raises the toast again only after it has left the failed list.
  announcedFailures_ = std::move(current);
}

// A failed flush is returned as an error rather than hidden behind an incomplete list.
common::Result<std::vector<store::RecentQueueItem>> SyncEngine::recentItems(std::size_t limit) {
  // The status counts buffered items; the list shows them too.
  if (auto flushed = queue_.flush(); !flushed) return flushed.error();
  return queue_.recentItems(limit);
}

}  // namespace penlore::sync
