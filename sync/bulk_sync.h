#pragma once
// Pushing queued local changes to the remote tables in bulk, and pulling the rows changed on
// the server. A push never fails as a whole: every failure is reported per record in its
// result, so the caller can keep exactly the failed items for a retry.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/async.h"
#include "common/json.h"
#include "common/scheduler.h"

namespace penlore::sync {

class RemoteDatabase;

// Rows per `bulk_upsert_with_conflict_resolution` call.
inline constexpr std::size_t BULK_SYNC_BATCH_SIZE = 50;
// Asked for by the first pull of a machine.
inline constexpr const char* kEpochTimestamp = "1970-01-01T00:00:00Z";

// One queued change: an upsert ("create" or "update") carries the record (possibly partial);
// a "delete" only the id.
class PushOperation {
 public:
  static PushOperation upsert(std::string table, std::string operation, common::Json record);
  // For a queue item: the row is keyed by `documentId` even when the record carries no id.
  static PushOperation upsert(std::string table, std::string operation, std::string documentId,
                              common::Json record);
  static PushOperation remove(std::string table, std::string documentId);

  const std::string& table() const { return table_; }
  const std::string& operation() const { return operation_; }
  const std::string& documentId() const { return documentId_; }
  bool isDelete() const { return operation_ == "delete"; }
  // The record as queued (an empty object for deletes).
  const common::Json& record() const;

 private:
  std::string table_;
  std::string operation_;
  std::string documentId_;
  std::shared_ptr<const common::Json> record_;
};

struct SyncConflict {
  std::string tableName;
  std::string documentId;
  common::Millis serverModifiedAt = 0;
};

struct SyncError {
  std::string tableName;
  std::string documentId;
  std::string operation;
  std::string error;
  bool retryable = true;
};

struct SyncResult {
  bool success = true;  // nothing failed
  std::size_t synced = 0;
  std::size_t failed = 0;
  std::vector<SyncConflict> conflicts;
  std::vector<SyncError> errors;
};

struct BulkPushOptions {
  std::size_t batchSize = BULK_SYNC_BATCH_SIZE;
};

// Sends the upserts table by table in the fixed remote order (all batches of one table at the
// same time; the next table only after every batch of this one has answered), then the deletes,
// one call per table, all at once. `done` is called once with the counted result.
void bulkPush(RemoteDatabase& database, std::vector<PushOperation> operations,
              common::Completion<SyncResult> done, BulkPushOptions options = {});

// Calls `get_changes_since` for the user since `lastPullTime` (the epoch when there was none)
// and hands back its result object. Failures read "Failed to pull changes: <message>".
void pullChanges(RemoteDatabase& database, const std::string& userId,
                 const std::optional<std::string>& lastPullTime,
                 common::Completion<common::Json> done);

// Milliseconds since the epoch of an ISO 8601 text or a number of milliseconds; nothing when
// the value is neither.
std::optional<common::Millis> parseTimestamp(const common::Json& value);

}  // namespace penlore::sync
