/*
 * Collects local changes to records as queue items and stores them in batches, ready for whatever
 * the trigger callback starts. A change first goes into an in-memory buffer; a full batch, a timer
 * or a direct call to flush() moves the buffer into the queue collection. When the stored queue
 * has grown past a threshold, the flush also compacts it so that one item remains per record, and
 * it ends by firing the trigger unless the connection is reported offline. Calls for status,
 * recent items, updates and removals work on the stored queue, and requeueOrphans() queues pending
 * records that no item covers.
 */
#include "store/sync_queue.h"

#include <nlohmann/json.hpp>

#include <map>
#include <random>
#include <set>

#include "common/key_value_store.h"
#include "common/log.h"
#include "store/database.h"
#include "store/schemas.h"

namespace penlore::store {

using common::Error;
using common::Result;
using common::Status;

namespace {

constexpr const char* kQueue = "sync_queue";

// The range 0 to 35 matches the 36 digits, so the terminating zero of the array cannot be picked.
// Each thread seeds its own engine once, which avoids sharing generator state between threads.
std::string randomBase36(std::size_t length) {
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  thread_local std::mt19937 engine{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, 35);
  std::string out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) out.push_back(digits[pick(engine)]);
  return out;
}

// A missing field or one that is not a string gives an empty string, where a plain get would throw
// on a wrong type.
std::string textField(const nlohmann::json& item, const char* field) {
  auto it = item.find(field);
  return (it != item.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

// An item without a numeric count is taken as never retried, so status() lists it as pending
// rather than failed.
int retryCountOf(const nlohmann::json& item) {
  auto it = item.find("retryCount");
  return (it != item.end() && it->is_number()) ? it->get<int>() : 0;
}

common::Millis millisField(const nlohmann::json& item, const char* field) {
  auto it = item.find(field);
  return (it != item.end() && it->is_number()) ? it->get<common::Millis>() : 0;
}

// Whether a queued record lacks a field its collection requires, that is, whether it is a
// partial record (a single-field change) rather than the record as saved.
bool isPartialRecord(const std::string& collection, const nlohmann::json& data) {
  const CollectionSchema* schema = findCollectionSchema(collection);
  // Without a schema there is nothing to measure against, so the record counts as whole and
  // compaction leaves its data as it is.
  if (!schema || !data.is_object()) return false;
  for (auto field : schema->required) {
    if (!data.contains(field)) return true;
  }
  return false;
}

}  // namespace

SyncQueue::SyncQueue(Database& database, common::Scheduler& scheduler,
                     const common::KeyValueStore* keyValues)
    : database_(database), scheduler_(scheduler), keyValues_(keyValues) {}

SyncQueue::~SyncQueue() {
  // The timer callback captures this, so it must not outlive the object.
  if (flushTimer_) scheduler_.cancel(flushTimer_);
}

std::size_t SyncQueue::bufferedCount() const { return buffer_.size(); }

bool SyncQueue::isAnonymousUser(std::string_view userId) const {
  // Without a key-value store, or with no id or an empty one stored, nobody counts as anonymous.
  // An empty userId therefore never matches.
  if (!keyValues_) return false;
  auto anonymous = keyValues_->get(kAnonymousUserIdKey);
  return anonymous && !anonymous->empty() && *anonymous == userId;
}

// Joins collection, document id, current time and five random characters, for example
// "notes-n1-5000-k3x9a". The random part keeps apart two changes to one record made in the same
// millisecond.
std::string SyncQueue::newItemId(std::string_view collection, std::string_view documentId) const {
  std::string id(collection);
  id += '-';
  id += documentId;
  id += '-';
  id += std::to_string(scheduler_.now());
  id += '-';
  id += randomBase36(5);
  return id;
}

Status SyncQueue::enqueue(std::string_view collection, std::string_view documentId,
                          std::string_view operation, const nlohmann::json* data) {
  if (operation != "create" && operation != "update" && operation != "delete") {
    return Error{"Unknown sync operation: " + std::string(operation), kUsageError};
  }
  // Preferences of the anonymous user are dropped with a success status, so callers need no
  // special case. The owner is read from the record when there is one; otherwise it is worked out
  // from the document id, so a stored id of "u7" matches "prefs-u7".
  if (collection == "user_preferences" && keyValues_) {
    bool anonymous = false;
    if (data && data->is_object()) {
      anonymous = isAnonymousUser(textField(*data, "userId"));
    } else if (auto id = keyValues_->get(kAnonymousUserIdKey); id && !id->empty()) {
      // A delete carries no record; the anonymous user's preferences have the id prefs-<id>.
      anonymous = documentId == "prefs-" + *id;
    }
    if (anonymous) {
      common::logInfo("[Sync] Skipping sync for anonymous user preferences: " +
                      std::string(documentId));
      return {};
    }
  }
  nlohmann::json item = {{"id", newItemId(collection, documentId)},
                         {"collectionName", collection},
                         {"documentId", documentId},
                         {"operation", operation},
                         {"retryCount", 0},
                         {"createdAt", scheduler_.now()}};
  // The record is copied into the item, so the caller may change its own afterwards. A delete
  // stays without data even if a record was passed.
  if (data && operation != "delete") item["data"] = *data;
  buffer_.push_back(std::move(item));
  // A full batch is written at once, and the caller gets the result of that flush. Below that size
  // success only means that the item is buffered.
  if (buffer_.size() >= kSyncMaxBatchSize) {
    return flush();
  }
  // A running timer is not restarted by later items, so a steady stream of changes cannot keep
  // postponing the write.
  if (!flushTimer_) {
    flushTimer_ = scheduler_.after(kSyncBatchFlushDelay, [this] {
      // Zero means that no timer is set. It is cleared first because this timer has already fired,
      // and flush() would otherwise try to cancel it.
      flushTimer_ = 0;
      if (auto status = flush(); !status) {
        common::logError("[Sync] Error flushing sync queue: " + status.errorMessage());
      }
    });
  }
  return {};
}

Status SyncQueue::flush() {
  if (flushTimer_) {
    scheduler_.cancel(flushTimer_);
    flushTimer_ = 0;
  }
  std::vector<nlohmann::json> items;
  // Swapping empties the buffer before any database work, so an item added from here on belongs to
  // the next batch.
  items.swap(buffer_);
  if (items.empty()) return {};

  auto bulk = database_.bulkInsert(kQueue, items);
  if (bulk) {
    for (const auto& failure : bulk->errors) {
      // A conflict means that an item with this id is already stored, so there is nothing to
      // report.
      if (failure.error.code == kConflictError) continue;
      common::logError("[Sync] Failed to insert sync item " + failure.id + ": " +
                       failure.error.message);
    }
  } else {
    common::logError("[Sync] Error bulk inserting sync items: " + bulk.errorMessage());
    // When the bulk call fails as a whole, the items are tried one by one, so that one bad item
    // does not hold back the others.
    for (const auto& item : items) {
      auto inserted = database_.insert(kQueue, item);
      if (!inserted && inserted.error().code != kConflictError) {
        common::logError("[Sync] Failed to insert sync item " + textField(item, "id") + ": " +
                         inserted.errorMessage());
      }
    }
  }

  auto size = database_.count(kQueue);
  if (!size) return size.error();
  // A queue left without duplicates by the last compaction needs another one only when this
  // flush added a second item for some record, and then only for those records; checking
  // that costs a few index lookups instead of reading the whole queue on every flush.
  if (*size > kSyncQueueCompactionThreshold) {
    common::logInfo("[Sync] Queue size " + std::to_string(*size) + " exceeds threshold (" +
                    std::to_string(kSyncQueueCompactionThreshold) + "), triggering compaction");
    std::optional<std::vector<nlohmann::json>> rows;
    // If the lookup for duplicates fails, the flag is dropped and the whole queue is compacted
    // instead. While the flag still holds below, rows has a value, and an empty one means that
    // this flush added no duplicates.
    if (duplicateFree_) {
      auto duplicated = duplicatedRows(items);
      if (duplicated) rows = std::move(duplicated).value();
      else duplicateFree_ = false;
    }
    if (!duplicateFree_ || !rows->empty()) {
      auto removed = duplicateFree_ ? compactRows(std::move(*rows), *size, false) : compact();
      if (!removed) return removed.error();
    }
  } else {
    // Below the threshold nobody checks what this flush added, so the queue may hold duplicates
    // again and the next compaction must read all of it.
    duplicateFree_ = false;
  }

  // Without a provider the connection counts as usable; only the exact answer "offline" holds the
  // trigger back. The items are stored by then and wait in the queue.
  bool offline = connectionState_ && connectionState_() == "offline";
  if (!offline && trigger_) trigger_();
  return {};
}

namespace {
// Leaves out "data", which can be large; compactRows() reads a full item only where it has to
// merge fields.
const std::vector<std::string> kGroupingFields = {"id", "collectionName", "documentId",
                                                  "operation"};
}

// Covers stored items only, not those still in the buffer. The ascending order is what lets
// compactRows() take the last row of a group as the newest.
Result<std::size_t> SyncQueue::compact() {
  Query oldestFirst;
  oldestFirst.orderBy = "createdAt";
  auto all = database_.findFields(kQueue, kGroupingFields, oldestFirst);
  if (!all) return all.error();
  const std::size_t before = all->size();
  return compactRows(std::move(all).value(), before, true);
}

// Rows of the same record must come oldest first, though different records may be mixed. The
// before count serves only the log line: after a partial check it is the size of the whole queue,
// not of rows. wholeQueue tells whether the result proves the queue free of duplicates.
Result<std::size_t> SyncQueue::compactRows(std::vector<nlohmann::json> rows, std::size_t before,
                                           bool wholeQueue) {
  const std::vector<nlohmann::json>* all = &rows;
  // Groups hold row indexes in input order, so each list stays oldest first without copying rows.
  std::map<std::pair<std::string, std::string>, std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < all->size(); ++i) {
    const auto& item = (*all)[i];
    groups[{textField(item, "collectionName"), textField(item, "documentId")}].push_back(i);
  }

  std::vector<std::string> removed;
  std::vector<nlohmann::json> completed;
  for (auto& [key, members] : groups) {
    if (members.size() < 2) continue;
    // Items are oldest first (by createdAt, then by order of writing): the last one is kept.
    for (std::size_t i = 0; i + 1 < members.size(); ++i) {
      removed.push_back(textField((*all)[members[i]], "id"));
    }
    const auto& keptRow = (*all)[members.back()];
    // A delete needs no field values, so the older items of its group can go without being read.
    if (textField(keptRow, "operation") == "delete") continue;
    // A kept single-field change must not lose the rest of the record that an older item of
    // the group carried: fill in the fields it lacks, newest first, back to the last delete.
    auto kept = database_.findById(kQueue, textField(keptRow, "id"));
    if (!kept) return kept.error();
    if (!*kept || !(*kept)->contains("data") ||
        !isPartialRecord(key.first, (**kept)["data"])) {
      continue;
    }
    nlohmann::json item = std::move(**kept);
    nlohmann::json& data = item["data"];
    bool changed = false;
    // Walks from the second newest item to the oldest. With a create {id: 1, title: "A", tag:
    // "x"}, then {title: "B"}, then {tag: "y"} as the kept item, the result is tag "y", title "B"
    // and id 1, since a field already present is never overwritten.
    for (std::size_t i = members.size() - 1; i-- > 0;) {
      const auto& olderRow = (*all)[members[i]];
      // Values from before a delete belong to a record that was removed, and must not come back in
      // the newer one.
      if (textField(olderRow, "operation") == "delete") break;
      auto older = database_.findById(kQueue, textField(olderRow, "id"));
      if (!older) return older.error();
      if (!*older) continue;
      auto olderData = (*older)->find("data");
      if (olderData == (*older)->end() || !olderData->is_object()) continue;
      for (auto it = olderData->begin(); it != olderData->end(); ++it) {
        if (!data.contains(it.key())) {
          data[it.key()] = it.value();
          changed = true;
        }
      }
      // Once every required field is there, older items are not read any more.
      if (!isPartialRecord(key.first, data)) break;
    }
    if (changed) completed.push_back(std::move(item));
  }
  // Set before the removal has run, which is right at once if there is nothing to remove; a failed
  // transaction below takes it back.
  if (wholeQueue) duplicateFree_ = true;
  if (removed.empty()) return std::size_t{0};

  std::size_t count = 0;
  // Completed items and removals go in one transaction. If the removal took effect without the
  // writes, the fields carried only by older items would be lost.
  Status status = database_.transaction([&]() -> Status {
    if (!completed.empty()) {
      auto written = database_.bulkUpsert(kQueue, completed);
      if (!written) return written.error();
    }
    auto result = database_.bulkRemove(kQueue, removed);
    if (!result) return result.error();
    count = *result;
    return {};
  });
  if (!status) {
    duplicateFree_ = false;
    return status.error();
  }
  common::logInfo("[Sync] Queue compaction: removed " + std::to_string(count) +
                  " redundant items (" + std::to_string(before) + " → " +
                  std::to_string(before - count) + ")");
  return count;
}

// Returns the rows of those flushed records that now have two or more stored items, or an empty
// list if there are none. The rows are oldest first within each record, as compactRows() requires,
// but not across records.
Result<std::vector<nlohmann::json>> SyncQueue::duplicatedRows(
    const std::vector<nlohmann::json>& flushed) {
  // The set makes several changes to one record cost a single query.
  std::set<std::pair<std::string, std::string>> keys;
  for (const auto& item : flushed) {
    keys.insert({textField(item, "collectionName"), textField(item, "documentId")});
  }
  std::vector<nlohmann::json> rows;
  for (const auto& [collection, documentId] : keys) {
    Query query;
    query.whereField = "collectionName";
    query.whereEquals = collection;
    query.andEquals = {{"documentId", documentId}};
    query.orderBy = "createdAt";
    auto group = database_.findFields(kQueue, kGroupingFields, query);
    if (!group) return group.error();
    if (group->size() < 2) continue;
    for (auto& row : *group) rows.push_back(std::move(row));
  }
  return rows;
}

Result<std::size_t> SyncQueue::requeueOrphans() {
  auto queued = items();
  if (!queued) return queued.error();
  std::set<std::pair<std::string, std::string>> present;
  // Buffered items count as well as stored ones, or a change waiting for its flush would be queued
  // twice. Items that have used up their retries are also present, so they are not queued anew.
  for (const std::vector<nlohmann::json>* list : {&queued.value(), &buffer_}) {
    for (const auto& item : *list) {
      present.insert({textField(item, "collectionName"), textField(item, "documentId")});
    }
  }
  std::size_t requeued = 0;
  for (auto collection : synchronisedCollections()) {
    Query query;
    query.whereField = "syncStatus";
    query.whereEquals = "pending";
    auto pending = database_.find(collection, query);
    if (!pending) return pending.error();
    for (const auto& record : *pending) {
      const std::string id = textField(record, "id");
      if (present.count({std::string(collection), id})) continue;
      if (collection == "user_preferences" && isAnonymousUser(textField(record, "userId"))) {
        continue;  // never queued, so never an orphan
      }
      common::logInfo("[Sync] Re-queuing orphaned pending document: " + std::string(collection) +
                      "/" + id);
      // The full record is queued, so the item can stand without older ones. An error ends the
      // run, but records queued before it stay queued.
      if (auto status = enqueue(collection, id, "update", &record); !status) return status.error();
      present.insert({std::string(collection), id});
      ++requeued;
    }
  }
  if (requeued > 0) {
    common::logInfo("[Sync] Re-queued " + std::to_string(requeued) +
                    " orphaned pending documents");
  }
  return requeued;
}

Result<SyncQueueStatus> SyncQueue::status() {
  // Read every few seconds while a user is signed in: only the retry counts are read for all
  // items (queued records can be large); the few failed items are read whole.
  Query oldestFirst;
  oldestFirst.orderBy = "createdAt";
  auto counts = database_.findFields(kQueue, {"id", "retryCount"}, oldestFirst);
  if (!counts) return counts.error();
  SyncQueueStatus result;
  // Buffered items are pending too. With 2 in the buffer and 3 stored, one of them at
  // kMaxRetryCount, the result is 4 pending and 1 failed.
  result.pending = buffer_.size();
  for (const auto& row : *counts) {
    int retries = retryCountOf(row);
    if (retries < kMaxRetryCount) {
      ++result.pending;
      continue;
    }
    auto found = database_.findById(kQueue, textField(row, "id"));
    if (!found) return found.error();
    if (!*found) continue;  // removed meanwhile
    const nlohmann::json& item = **found;
    // Counted only after the full item was found, so the number agrees with the length of
    // failedItems.
    ++result.failed;
    FailedQueueItem failed;
    failed.id = textField(item, "id");
    failed.collectionName = textField(item, "collectionName");
    failed.documentId = textField(item, "documentId");
    failed.operation = textField(item, "operation");
    failed.error = textField(item, "error");
    if (failed.error.empty()) failed.error = "Unknown error";
    failed.retryCount = retries;
    failed.createdAt = millisField(item, "createdAt");
    result.failedItems.push_back(std::move(failed));
  }
  return result;
}

// Lists stored items only, newest first; a change shows up here after its flush.
Result<std::vector<RecentQueueItem>> SyncQueue::recentItems(std::size_t limit) {
  if (limit == 0) return std::vector<RecentQueueItem>{};  // the query would read them all
  Query query;
  query.orderBy = "createdAt";
  query.descending = true;
  query.limit = limit;
  auto found = database_.find(kQueue, query);
  if (!found) return found.error();
  std::vector<RecentQueueItem> out;
  out.reserve(found->size());
  for (const auto& item : *found) {
    RecentQueueItem recent;
    recent.id = textField(item, "id");
    recent.tableName = textField(item, "collectionName");
    recent.documentId = textField(item, "documentId");
    recent.operation = textField(item, "operation");
    // The error and the last attempt are set only if the item has them with the right type, so
    // otherwise both keep their defaults.
    if (item.contains("error") && item["error"].is_string()) {
      recent.error = item["error"].get<std::string>();
    }
    recent.retryCount = retryCountOf(item);
    if (item.contains("lastAttempt") && item["lastAttempt"].is_number()) {
      recent.lastAttempt = item["lastAttempt"].get<common::Millis>();
    }
    recent.createdAt = millisField(item, "createdAt");
    out.push_back(std::move(recent));
  }
  return out;
}

// Oldest first, so a reader that works through the list handles changes in the order they were
// made. Buffered items are missing until flush() has run.
Result<std::vector<nlohmann::json>> SyncQueue::items() {
  Query query;
  query.orderBy = "createdAt";
  return database_.find(kQueue, query);
}

// Writes straight to the stored queue, without the buffer, the compaction check or the trigger.
Status SyncQueue::updateItem(const nlohmann::json& item) {
  auto written = database_.upsert(kQueue, item);
  if (!written) return written.error();
  return {};
}

Result<std::size_t> SyncQueue::removeItems(const std::vector<std::string>& ids) {
  return database_.bulkRemove(kQueue, ids);
}

// The callback runs inside flush(), after the items are stored, so it can read them from the
// queue. A flush with an empty buffer returns early and does not call it.
void SyncQueue::setTrigger(std::function<void()> trigger) { trigger_ = std::move(trigger); }

// Asked anew at each flush that had items, so a change of connection needs no call here.
void SyncQueue::setConnectionStateProvider(std::function<std::string()> provider) {
  connectionState_ = std::move(provider);
}

}  // namespace penlore::store
