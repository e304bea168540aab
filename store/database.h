#pragma once
// The local database "vozozavez": one SQLite file in WAL mode holding the thirteen collections.
// Each collection is a table of JSON documents keyed by `id`, with tombstone columns and
// expression indexes for the schema's indexes; one further table keeps every collection's
// schema version. Every write is validated against the collection's schema before it reaches
// SQLite, and each write is a committed transaction before it returns. Committed writes notify
// the collection's observers in this process.
//
// Storage-internal metadata (revision, last-write time, deletion flag) lives in columns beside
// the document and never appears in a record.
//
// All calls are made on the scheduler's thread.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/result.h"
#include "common/scheduler.h"

namespace penlore::store {

using Json = nlohmann::json;

// Error codes carried by common::Error::code.
inline constexpr const char* kConflictError = "conflict";      // the id exists already
inline constexpr const char* kBusyError = "busy";              // another writer holds the lock
inline constexpr const char* kValidationError = "validation";  // refused by the schema
inline constexpr const char* kStorageError = "storage";        // SQLite failed otherwise
inline constexpr const char* kUsageError = "usage";            // unknown collection or field

inline constexpr common::Millis kTombstoneRetention = 604'800'000;  // 7 days
inline constexpr common::Millis kCleanupInterval = 300'000;         // 5 minutes
inline constexpr common::Millis kCleanupMinimumAge = 60'000;        // 1 minute

enum class ChangeKind { Insert, Update, Remove };

struct ChangeEvent {
  std::string collection;
  std::string id;
  ChangeKind kind;
};

using ObserverId = std::uint64_t;

// A simple query over one collection: optional equality on one field, optional ordering.
struct Query {
  std::string whereField;   // empty: every document
  std::string whereEquals;  // compared as text
  std::string orderBy;      // empty: insertion order
  bool descending = false;
  std::size_t limit = 0;  // 0: no limit
  // Further equalities, all of which must hold too.
  std::vector<std::pair<std::string, std::string>> andEquals;

  // The documents whose field equals the value.
  static Query where(std::string field, std::string value) {
    Query query;
    query.whereField = std::move(field);
    query.whereEquals = std::move(value);
    return query;
  }
};

struct BulkWriteError {
  std::string id;
  common::Error error;
};

struct BulkWriteResult {
  std::vector<std::string> written;
  std::vector<BulkWriteError> errors;
};

struct UpsertOutcome {
  bool existed = false;
};

// Test hook: called before each write statement and commit with the operation name ("insert",
// "upsert", "remove", "commit") and the collection; returning an error makes that step fail
// with it, as SQLite would.
using FaultInjector =
    std::function<std::optional<common::Error>(std::string_view operation,
                                                std::string_view collection)>;

class Database {
 public:
  static constexpr const char* kName = "vozozavez";
  static constexpr const char* kFileName = "vozozavez.db";

  // Opens (creating when missing) the database file in `directory`, creates the collections in
  // order and migrates stored documents whose schema version is older. A file that is not a
  // database, or is damaged, fails to open and is left untouched.
  static common::Result<std::unique_ptr<Database>> open(const std::filesystem::path& directory,
                                                        common::Scheduler& scheduler);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Closes the file; every committed record stays. Later calls fail.
  common::Status close();
  bool isOpen() const;
  const std::filesystem::path& file() const;
  common::Scheduler& scheduler() const;

  // Reading. Tombstones are invisible.
  common::Result<std::optional<Json>> findById(std::string_view collection, std::string_view id);
  common::Result<std::vector<Json>> find(std::string_view collection, const Query& query = {});
  common::Result<std::size_t> count(std::string_view collection);
  common::Result<std::size_t> count(std::string_view collection, const Query& query);
  // The number of live documents for each text value of a field (documents without it are not
  // counted): one pass over the field's index.
  common::Result<std::unordered_map<std::string, std::size_t>> countByField(std::string_view collection,
                                                                            const std::string& field);
  // Only the given scalar fields of each matching document (missing ones are left out), read
  // without materialising whole documents.
  common::Result<std::vector<Json>> findFields(std::string_view collection,
                                               const std::vector<std::string>& fields,
                                               const Query& query = {});

  // Writing. Each document is validated first. insert fails with kConflictError when a live
  // document has the id (a tombstone is replaced). upsert replaces the whole document.
  common::Status insert(std::string_view collection, const Json& document);
  common::Result<UpsertOutcome> upsert(std::string_view collection, const Json& document);
  // Leaves a tombstone; the result says whether a live document was removed.
  common::Result<bool> remove(std::string_view collection, std::string_view id);
  // Writes every valid document in one transaction; refused ones are listed with their errors.
  // Fails as a whole only when SQLite itself fails.
  common::Result<BulkWriteResult> bulkInsert(std::string_view collection,
                                             const std::vector<Json>& documents);
  common::Result<BulkWriteResult> bulkUpsert(std::string_view collection,
                                             const std::vector<Json>& documents);
  // Removes the live documents among ids; returns how many were removed.
  common::Result<std::size_t> bulkRemove(std::string_view collection,
                                         const std::vector<std::string>& ids);

  // Runs body inside one write transaction (taken at once, so reads inside it see a stable
  // state). The writes made by body commit together when it succeeds and are rolled back when
  // it fails. Observers hear of them after the commit.
  common::Status transaction(const std::function<common::Status()>& body);

  ObserverId observe(std::string_view collection, std::function<void(const ChangeEvent&)> fn);
  void unobserve(ObserverId id);

  // The stored schema version of a collection (after opening: its current version).
  common::Result<int> storedVersion(std::string_view collection);

  // One clean-up pass: purges tombstones older than the retention time, skipping collections
  // opened less than a minute ago, and skipping the pass when another process ran one within
  // the interval. Runs by itself every kCleanupInterval. Returns the number purged.
  common::Result<std::size_t> runCleanupPass();

  void setFaultInjector(FaultInjector injector);

  struct Impl;

 private:
  explicit Database(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace penlore::store
