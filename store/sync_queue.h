#pragma once
// The local half of the sync queue: every local write enqueues an operation; operations are
// buffered for 100 ms (or until 50 are waiting) and then written to the `sync_queue` collection
// in one bulk write. The push engine attaches through the trigger, which a flush fires unless
// the connection is offline, and reads and settles items through the item operations below.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/scheduler.h"

namespace penlore::common {
class KeyValueStore;
}

namespace penlore::store {

class Database;

inline constexpr common::Millis kSyncBatchFlushDelay = 100;      // SYNC_BATCH_FLUSH_DELAY
inline constexpr std::size_t kSyncMaxBatchSize = 50;             // SYNC_MAX_BATCH_SIZE
inline constexpr std::size_t kSyncQueueCompactionThreshold = 500;  // SYNC_QUEUE_COMPACTION_THRESHOLD
inline constexpr int kMaxRetryCount = 5;                          // MAX_RETRY_COUNT
inline constexpr const char* kAnonymousUserIdKey = "penlore_anonymous_user_id";

struct FailedQueueItem {
  std::string id;
  std::string collectionName;
  std::string documentId;
  std::string operation;
  std::string error;  // "Unknown error" when the item has none
  int retryCount = 0;
  common::Millis createdAt = 0;
};

struct SyncQueueStatus {
  std::size_t pending = 0;  // items with retryCount below 5 (buffered ones included)
  std::size_t failed = 0;   // items with retryCount 5 or more
  std::vector<FailedQueueItem> failedItems;
};

struct RecentQueueItem {
  std::string id;
  std::string tableName;
  std::string documentId;
  std::string operation;
  std::optional<std::string> error;
  int retryCount = 0;
  std::optional<common::Millis> lastAttempt;
  common::Millis createdAt = 0;
};

class SyncQueue {
 public:
  // `keyValues` holds this machine's anonymous user id; it may be null (no anonymous id).
  SyncQueue(Database& database, common::Scheduler& scheduler,
            const common::KeyValueStore* keyValues);
  ~SyncQueue();
  SyncQueue(const SyncQueue&) = delete;
  SyncQueue& operator=(const SyncQueue&) = delete;

  // Buffers an operation ("create", "update", "delete"); `data` is the record as queued (null
  // for deletes). The anonymous user's preferences are never queued. Fails only for an
  // operation that cannot be queued at all.
  common::Status enqueue(std::string_view collection, std::string_view documentId,
                         std::string_view operation, const nlohmann::json* data);

  // Writes the buffer into the queue now; compacts a queue above 500 items and fires the
  // trigger unless the connection is offline.
  common::Status flush();

  // Keeps only the newest item of every record; returns the number removed.
  common::Result<std::size_t> compact();

  // Enqueues an "update" for every "pending" record of the synchronised collections that has
  // no queue item; returns how many were queued.
  common::Result<std::size_t> requeueOrphans();

  common::Result<SyncQueueStatus> status();
  common::Result<std::vector<RecentQueueItem>> recentItems(std::size_t limit = 25);

  // For the push engine: every queue item, oldest first; and the writes that settle them.
  common::Result<std::vector<nlohmann::json>> items();
  common::Status updateItem(const nlohmann::json& item);
  common::Result<std::size_t> removeItems(const std::vector<std::string>& ids);

  // Called after a flush wrote items, unless the connection state is "offline".
  void setTrigger(std::function<void()> trigger);
  // The connection state ("online", "degraded", "offline", ...); unset means not offline.
  void setConnectionStateProvider(std::function<std::string()> provider);

  std::size_t bufferedCount() const;
  bool flushScheduled() const { return flushTimer_ != 0; }

  // Whether `userId` is this machine's anonymous user id.
  bool isAnonymousUser(std::string_view userId) const;

 private:
  std::string newItemId(std::string_view collection, std::string_view documentId) const;
  // The grouping fields of every queue item of the records to which the flushed items gave a
  // second item, oldest first per record.
  common::Result<std::vector<nlohmann::json>> duplicatedRows(
      const std::vector<nlohmann::json>& flushed);
  // Compacts the groups among rows (grouping fields only, oldest first per record); `before` is
  // the queue size for the log line.
  common::Result<std::size_t> compactRows(std::vector<nlohmann::json> rows, std::size_t before,
                                          bool wholeQueue);

  Database& database_;
  common::Scheduler& scheduler_;
  const common::KeyValueStore* keyValues_;
  std::vector<nlohmann::json> buffer_;
  common::TimerId flushTimer_ = 0;
  bool duplicateFree_ = false;  // the queue held one item per record after the last compaction
  std::function<void()> trigger_;
  std::function<std::string()> connectionState_;
};

}  // namespace penlore::store
