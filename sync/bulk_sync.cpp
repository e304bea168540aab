/*
 * Turns queued changes into bulk requests and matches the answers back to the records they belong
 * to. bulkPush fills a PushRun with operations grouped by remote table and starts it. From there
 * the answers drive the run: the last batch of one table sends the next table, the end of the
 * upserts leads to the deletes, and the last delete answer hands the collected SyncResult to the
 * caller. Requests in flight share ownership of the run, which keeps it alive between answers.
 * pullChanges stands apart and checks a single answer before passing it on.
 */
#include "sync/bulk_sync.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <map>

#include "common/log.h"
#include "sync/remote_database.h"
#include "sync/remote_mapping.h"

namespace penlore::sync {

using common::Json;

PushOperation PushOperation::upsert(std::string table, std::string operation, Json record) {
  PushOperation op;
  op.table_ = std::move(table);
  op.operation_ = std::move(operation);
  // Without a string "id" in an object record, documentId() stays empty.
  if (record.is_object()) {
    auto id = record.find("id");
    if (id != record.end() && id->is_string()) op.documentId_ = id->get<std::string>();
  }
  // Copies of an operation share this one immutable record, so copying a queue does not copy the
  // JSON.
  op.record_ = std::make_shared<const Json>(std::move(record));
  return op;
}

PushOperation PushOperation::upsert(std::string table, std::string operation,
                                    std::string documentId, Json record) {
  if (!record.is_object()) record = Json::object();
  // The id is copied here and moved only further down, after the row has been given its own.
  if (!record.contains("id")) record["id"] = documentId;
  PushOperation op = upsert(std::move(table), std::move(operation), std::move(record));
  op.documentId_ = std::move(documentId);
  return op;
}

PushOperation PushOperation::remove(std::string table, std::string documentId) {
  PushOperation op;
  op.table_ = std::move(table);
  op.operation_ = "delete";
  op.documentId_ = std::move(documentId);
  return op;
}

const Json& PushOperation::record() const {
  static const Json empty = Json::object();
  return record_ ? *record_ : empty;
}

// Integers pass through unchanged, while fractions lose the part below a millisecond. The text
// "1970-01-01T00:00:01.5Z" gives 1 * 1000 + 500000 / 1000 = 1500.
std::optional<common::Millis> parseTimestamp(const Json& value) {
  if (value.is_number_integer()) return value.get<common::Millis>();
  if (value.is_number_float()) {
    double ms = value.get<double>();
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too, before a cast that could not represent it.
    if (!(ms >= 0 && ms < 9.0e15)) return std::nullopt;
    return static_cast<common::Millis>(ms);
  }
  if (!value.is_string()) return std::nullopt;
  const std::string text = value.get<std::string>();
  GTimeZone* utc = g_time_zone_new_utc();
  // UTC applies only to a text that names no zone of its own.
  GDateTime* time = g_date_time_new_from_iso8601(text.c_str(), utc);
  g_time_zone_unref(utc);
  if (!time) return std::nullopt;
  common::Millis ms = g_date_time_to_unix(time) * 1000 + g_date_time_get_microsecond(time) / 1000;
  g_date_time_unref(time);
  return ms;
}

namespace {

struct Entry {
  std::string documentId;
  std::string operation;
  Json row;
};

// Tallies for one table's upserts. The three counts only feed the log line, but pendingBatches
// decides when the next table may start.
struct TableCounts {
  std::size_t updated = 0, conflicts = 0, errors = 0;
  std::size_t pendingBatches = 0;
};

std::string errorText(const Json& entry, const char* fallback) {
  auto it = entry.find("error");
  if (it != entry.end() && it->is_string() && !it->get<std::string>().empty()) {
    return it->get<std::string>();
  }
  return fallback;
}

// State of one push. It must be created through make_shared, because the callbacks hold
// shared_from_this() and are what keeps it alive once bulkPush has returned. Nothing here locks,
// so answers must not arrive on several threads at once.
class PushRun : public std::enable_shared_from_this<PushRun> {
 public:
  PushRun(RemoteDatabase& database, common::Completion<SyncResult> done, BulkPushOptions options)
      : database_(database), done_(std::move(done)), options_(options) {
    // A zero size would divide by zero when the batches are counted.
    if (options_.batchSize == 0) options_.batchSize = BULK_SYNC_BATCH_SIZE;
  }

  void add(const PushOperation& op) {
    // The index is the table's place in the push order. As the key of the sorted maps, it makes
    // the upserts leave in that order whatever the order of the queue.
    auto index = remoteTableIndex(op.table());
    if (!index) {
      common::logWarning("[Sync] Skipping change for unknown table " + op.table() + ": " +
                         op.documentId());
      return;
    }
    if (op.isDelete()) {
      deletes_[*index].push_back(op.documentId());
      return;
    }
    Json row = mapRecordToRow(op.record());
    std::string id = op.documentId();
    if (!row.contains("id") && !id.empty()) row["id"] = id;
    upserts_[*index].push_back(Entry{id, op.operation(), std::move(row)});
  }

  void start() { nextTable(); }

 private:
  // Takes the table with the lowest index out of the map, sends all its batches and returns. The
  // last answer calls this method again, until the map is empty and the deletes follow.
  void nextTable() {
    if (upserts_.empty()) {
      sendDeletes();
      return;
    }
    auto node = upserts_.extract(upserts_.begin());
    std::string table(remoteTableOrder()[node.key()]);
    auto entries = std::make_shared<std::vector<Entry>>(std::move(node.mapped()));
    auto counts = std::make_shared<TableCounts>();
    const std::size_t size = options_.batchSize;
    // Rounds up: 120 entries at size 50 give 169 / 50 = 3 batches, covering entries 0-49, 50-99
    // and 100-119.
    const std::size_t batches = (entries->size() + size - 1) / size;
    // Set to the full count before the first request, since a database may answer inside the call.
    // Counting up in the loop would let the first such answer reach zero and start the next table
    // early.
    counts->pendingBatches = batches;
    auto self = shared_from_this();
    for (std::size_t b = 0; b < batches; ++b) {
      std::size_t first = b * size;
      std::size_t last = std::min(entries->size(), first + size);
      Json rows = Json::array();
      for (std::size_t i = first; i < last; ++i) rows.push_back((*entries)[i].row);
      // One flag per batch. A second answer, or an exception after an answer, would otherwise
      // settle the rows twice and push the unsigned counter below zero.
      auto called = std::make_shared<bool>(false);
      auto answered = [self, table, entries, counts, first, last, called](Result<Json> result) {
        if (*called) return;
        *called = true;
        self->settleBatch(table, *entries, first, last, *counts, result);
        if (--counts->pendingBatches == 0) {
          common::logInfo("[Sync] Bulk upsert " + table + ": " +
                          std::to_string(counts->updated) + " updated, " +
                          std::to_string(counts->conflicts) + " conflicts, " +
                          std::to_string(counts->errors) + " errors");
          self->nextTable();
        }
      };
      // A throw is turned into a failed answer for this batch, so the counter still reaches zero
      // and the run can go on.
      try {
        database_.bulkUpsert(table, rows, answered);
      } catch (const std::exception& e) {
        common::logError("[Sync] Bulk upsert exception for " + table + ": " + e.what());
        answered(common::Error{e.what()});
      }
    }
  }

  template <typename T>
  using Result = common::Result<T>;

  void failEntry(const std::string& table, const Entry& entry, std::string message,
                 bool retryable, TableCounts& counts) {
    result_.errors.push_back(
        SyncError{table, entry.documentId, entry.operation, std::move(message), retryable});
    ++counts.errors;
  }

  // Settles the entries from first up to but not including last, each as synced, conflict or
  // error. A failed request marks its whole batch as retryable errors.
  void settleBatch(const std::string& table, const std::vector<Entry>& entries,
                   std::size_t first, std::size_t last, TableCounts& counts,
                   const Result<Json>& result) {
    if (!result.ok()) {
      common::logError("[Sync] Bulk upsert error for " + table + ": " + result.errorMessage());
      std::string message = result.errorMessage().empty() ? "Unknown error" : result.errorMessage();
      for (std::size_t i = first; i < last; ++i) failEntry(table, entries[i], message, true, counts);
      return;
    }
    // Answers by row id, in the order the server gave them (an id sent twice gets two).
    std::multimap<std::string, const Json*> byId;
    const Json& answer = result.value();
    // An answer of another shape leaves the map empty, and the entries below then fail as
    // retryable "Unknown error".
    if (answer.is_object()) {
      auto results = answer.find("results");
      if (results != answer.end() && results->is_array()) {
        for (const Json& item : *results) {
          if (!item.is_object()) continue;
          auto id = item.find("id");
          if (id != item.end() && id->is_string()) byId.emplace(id->get<std::string>(), &item);
        }
      }
    }
    for (std::size_t i = first; i < last; ++i) {
      const Entry& entry = entries[i];
      auto found = byId.find(entry.documentId);
      if (found == byId.end()) {
        failEntry(table, entry, "Unknown error", true, counts);
        continue;
      }
      const Json& item = *found->second;
      // Using up the answer leaves a second entry with the same id its own one, or an error if the
      // server gave just one. The item stays valid, as the map holds only pointers into the
      // result.
      byId.erase(found);
      auto statusIt = item.find("status");
      std::string status =
          statusIt != item.end() && statusIt->is_string() ? statusIt->get<std::string>() : "";
      if (status == "updated") {
        ++result_.synced;
        ++counts.updated;
      } else if (status == "conflict") {
        // A conflict counts as neither synced nor failed, so it does not clear the success flag. A
        // missing or unreadable server time is reported as 0.
        common::Millis serverTime = 0;
        auto it = item.find("server_modified_at");
        if (it != item.end()) serverTime = parseTimestamp(*it).value_or(0);
        result_.conflicts.push_back(SyncConflict{table, entry.documentId, serverTime});
        ++counts.conflicts;
      } else if (status == "fk_error") {
        failEntry(table, entry, errorText(item, "Foreign key constraint violation"), true, counts);
      } else if (status == "permanent_error") {
        failEntry(table, entry, errorText(item, "Data validation error"), false, counts);
      } else {
        auto retry = item.find("retryable");
        // Only a boolean false rules out a retry. A missing field, or the string "false", leaves
        // the error retryable.
        bool retryable = !(retry != item.end() && retry->is_boolean() && !retry->get<bool>());
        failEntry(table, entry, errorText(item, "Unknown error"), retryable, counts);
      }
    }
  }

  void sendDeletes() {
    if (deletes_.empty()) {
      finish();
      return;
    }
    auto self = shared_from_this();
    // Counted before any request goes out, for the same reason as the batches: an answer may
    // arrive inside the loop.
    pendingDeletes_ = deletes_.size();
    auto deletes = std::move(deletes_);
    deletes_.clear();
    for (auto& [index, ids] : deletes) {
      std::string table(remoteTableOrder()[index]);
      // Shared with the callback, which needs the ids to report them one by one if the request
      // fails.
      auto shared = std::make_shared<std::vector<std::string>>(std::move(ids));
      auto called = std::make_shared<bool>(false);
      auto answered = [self, table, shared, called](Result<Json> result) {
        if (*called) return;
        *called = true;
        self->settleDelete(table, *shared, result);
        if (--self->pendingDeletes_ == 0) self->finish();
      };
      try {
        database_.bulkDelete(table, *shared, answered);
      } catch (const std::exception& e) {
        common::logError("[Sync] Bulk delete exception for " + table + ": " + e.what());
        answered(common::Error{e.what()});
      }
    }
  }

  // Failure gives one retryable error per id. Success is known only as a count: with 2 deleted of
  // 3 requested, synced grows by 2 and the third id shows up only in the log.
  void settleDelete(const std::string& table, const std::vector<std::string>& ids,
                    const Result<Json>& result) {
    if (!result.ok()) {
      common::logError("[Sync] Bulk delete error for " + table + ": " + result.errorMessage());
      std::string message = result.errorMessage().empty() ? "Unknown error" : result.errorMessage();
      for (const auto& id : ids) {
        result_.errors.push_back(SyncError{table, id, "delete", message, true});
      }
      return;
    }
    std::size_t deleted = 0;
    std::size_t requested = ids.size();
    const Json& answer = result.value();
    if (answer.is_object()) {
      auto d = answer.find("deleted");
      // The sign is checked before the conversion to an unsigned size, where -1 would become a
      // huge count.
      if (d != answer.end() && d->is_number_integer() && d->get<long long>() > 0) {
        deleted = d->get<std::size_t>();
      }
      auto r = answer.find("requested");
      if (r != answer.end() && r->is_number_integer() && r->get<long long>() >= 0) {
        requested = r->get<std::size_t>();
      }
    }
    result_.synced += deleted;
    common::logInfo("[Sync] Bulk delete " + table + ": " + std::to_string(deleted) + "/" +
                    std::to_string(requested) + " deleted");
  }

  // Reached once, after the last delete answer or directly when there are no deletes. Both summary
  // fields derive from the error list, so errors must be added before this point.
  void finish() {
    result_.failed = result_.errors.size();
    result_.success = result_.failed == 0;
    auto done = std::move(done_);
    if (done) done(std::move(result_));
  }

  // Not owned: the database must outlive the run, which lasts until its final answer.
  RemoteDatabase& database_;
  common::Completion<SyncResult> done_;
  BulkPushOptions options_;
  std::map<std::size_t, std::vector<Entry>> upserts_;             // by push-order index
  std::map<std::size_t, std::vector<std::string>> deletes_;       // by push-order index
  std::size_t pendingDeletes_ = 0;
  SyncResult result_;
};

}  // namespace

// All operations are added before the start, because a table is taken out of the map whole when
// its turn comes. With no operations, done is called before this function returns, with success
// and zero counts.
void bulkPush(RemoteDatabase& database, std::vector<PushOperation> operations,
              common::Completion<SyncResult> done, BulkPushOptions options) {
  auto run = std::make_shared<PushRun>(database, std::move(done), options);
  for (const auto& op : operations) run->add(op);
  run->start();
}

void pullChanges(RemoteDatabase& database, const std::string& userId,
                 const std::optional<std::string>& lastPullTime,
                 common::Completion<Json> done) {
  const std::string since = lastPullTime && !lastPullTime->empty() ? *lastPullTime : kEpochTimestamp;
  database.getChangesSince(userId, since, [done = std::move(done)](common::Result<Json> result) {
    if (result.ok()) {
      const Json& answer = result.value();
      // An answer is accepted only with a server_time that parseTimestamp can read. Anything else
      // becomes an error, even though the request itself succeeded.
      auto serverTime = answer.is_object() ? answer.find("server_time") : answer.end();
      if (answer.is_object() && serverTime != answer.end() && parseTimestamp(*serverTime)) {
        done(std::move(result));
        return;
      }
      // This assignment replaces the value that answer refers to, so answer must not be read after
      // it.
      result = common::Error{"Invalid response from server"};
    }
    common::logError("[Sync] Error pulling changes: " + result.errorMessage());
    // The message gets a prefix, but the error code is kept for callers that tell failures apart
    // by it.
    done(common::Error{"Failed to pull changes: " + result.errorMessage(), result.error().code});
  });
}

}  // namespace penlore::sync
