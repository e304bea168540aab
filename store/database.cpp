/*
 * Keeps JSON documents in an SQLite file, one table per collection, each row holding the document
 * text beside its id, a deleted mark, a revision and times. Public calls resolve the collection's
 * schema first, then read through cached prepared statements or write inside writeScope, which
 * opens a transaction or joins the open one. Row-level writes queue change events in shared state;
 * they reach observers after the commit and are discarded on a rollback. Removal leaves a
 * tombstone, which a repeating timer purges later. Opening creates or migrates the tables before
 * any other call can run, and closing cancels the timer, finalizes the statements and then
 * releases the connection.
 */
#include "store/database.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <map>
#include <unordered_map>

#include "common/json.h"
#include "common/log.h"
#include "store/migrations.h"
#include "store/schemas.h"

namespace penlore::store {

using common::Error;
using common::Result;
using common::Status;

namespace {

// How long a statement waits for another connection's write lock before it reports busy. Kept
// short: the caller retries on the scheduler instead of blocking the main loop.
constexpr int kWriteBusyTimeoutMs = 10;
// Opening may wait for another process that is creating or migrating the collections.
constexpr int kOpenBusyTimeoutMs = 5000;

// Holds one row per collection: the schema version its documents were brought to and the time of
// its last tombstone clean-up. Every connection to the file sees the same row, which is how
// separate processes share the clean-up work.
constexpr const char* kVersionsTable = "_collections";

// Wraps the name in double quotes without escaping anything inside it, so the identifier must not
// contain a double quote itself. The name notes becomes "notes".
std::string sqlName(std::string_view identifier) {
  std::string out = "\"";
  out += identifier;
  out += '"';
  return out;
}

// The JSON path of a field; field names come only from the schemas, which hold plain words.
std::string fieldExpression(std::string_view field) {
  // The id has its own column, the primary key, so a lookup by it needs no JSON extraction. Index
  // definitions and queries both take their expressions from here, because SQLite uses an
  // expression index only when the query contains the same expression.
  if (field == "id") return "id";
  return "json_extract(doc, '$." + std::string(field) + "')";
}

// A null db falls back to the generic text for rc, since there is no connection to ask for a
// message. Extended result codes carry the primary code in their low byte: SQLITE_BUSY_SNAPSHOT is
// 517, and 517 & 0xFF is 5, which is SQLITE_BUSY. Busy and locked share one error code so that a
// caller can tell a retry from a real failure.
Error sqliteError(sqlite3* db, int rc, std::string_view context) {
  std::string message(context);
  if (!message.empty()) message += ": ";
  message += db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  int primary = rc & 0xFF;
  std::string code = (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) ? kBusyError
                                                                          : kStorageError;
  return Error{message, code};
}

// Borrows a statement from the cache for one use. The destructor resets it and clears its values
// but does not finalize it, because the cache keeps it for the next call; without the reset an
// unfinished SELECT would hold its read open. Two of these must not be alive for the same SQL
// text, as they would drive the same underlying statement.
class Statement {
 public:
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~Statement() {
    if (stmt_) {
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  sqlite3_stmt* get() const { return stmt_; }
  void bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text during the call, so a temporary string may be
    // bound even though it is gone before step runs.
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void bind(int index, std::int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
  void bindNull(int index) { sqlite3_bind_null(stmt_, index); }
  int step() { return sqlite3_step(stmt_); }
  // The view points into memory owned by SQLite and lasts only until the next step or the reset,
  // so callers copy what they keep. The text is fetched before its length because the length must
  // be that of the UTF-8 form. A NULL column gives an empty view; use isNull to tell the two
  // apart.
  std::string_view text(int column) const {
    const unsigned char* p = sqlite3_column_text(stmt_, column);
    if (!p) return {};
    return {reinterpret_cast<const char*>(p),
            static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
  }
  bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }

 private:
  sqlite3_stmt* stmt_;
};

// Joins all failures into one message, separated by "; ". The document has just failed its check,
// so nothing about its shape is assumed: if it is no object or has no string id, "(no id)" stands
// in.
Error validationError(std::string_view collection, const Json& document,
                      const std::vector<std::string>& failures) {
  std::string id = "(no id)";
  if (document.is_object()) {
    auto it = document.find("id");
    if (it != document.end() && it->is_string()) id = it->get<std::string>();
  }
  std::string message = "Validation failed for document \"" + id + "\" in collection " +
                        std::string(collection) + ": ";
  for (std::size_t i = 0; i < failures.size(); ++i) {
    if (i) message += "; ";
    message += failures[i];
  }
  return Error{message, kValidationError};
}

}  // namespace

struct Database::Impl {
  common::Scheduler& scheduler;
  std::filesystem::path file;
  sqlite3* db = nullptr;
  // Prepared statements by their exact SQL text. The map owns them until shutdown finalizes them.
  std::unordered_map<std::string, sqlite3_stmt*> statements;
  // Either 0 or 1: a nested writeScope joins the open transaction without raising it.
  int transactionDepth = 0;
  // Changes made in the open transaction, in the order they were written, waiting for its commit.
  std::vector<ChangeEvent> pendingEvents;
  struct Observer {
    std::string collection;
    std::function<void(const ChangeEvent&)> fn;
  };
  // Ordered by id, and ids only grow, so observers are called in the order they registered.
  std::map<ObserverId, Observer> observers;
  ObserverId nextObserver = 1;
  // When this process finished opening each collection; runCleanupPass leaves a collection alone
  // until it has been open long enough.
  std::map<std::string, common::Millis, std::less<>> openedAt;
  // The pending clean-up timer, or 0 when none is scheduled.
  common::TimerId cleanupTimer = 0;
  FaultInjector faults;

  Impl(common::Scheduler& s, std::filesystem::path f) : scheduler(s), file(std::move(f)) {}

  ~Impl() { shutdown(); }

  // Runs from both close and the destructor, so every part is left in a state where a second call
  // does nothing. The timer goes first because its callback holds raw pointers to this object and
  // its owner. Statements are finalized before the connection closes, since sqlite3_close_v2 would
  // otherwise keep the connection alive until the last of them is gone.
  void shutdown() {
    if (cleanupTimer) {
      scheduler.cancel(cleanupTimer);
      cleanupTimer = 0;
    }
    for (auto& [sql, stmt] : statements) sqlite3_finalize(stmt);
    statements.clear();
    if (db) {
      sqlite3_close_v2(db);
      db = nullptr;
    }
  }

  // Asks the injector, if one is set, whether the named operation should fail. An error it returns
  // takes the place of the operation, which is then not attempted.
  std::optional<Error> fault(std::string_view operation, std::string_view collection) {
    if (!faults) return std::nullopt;
    return faults(operation, collection);
  }

  // For SQL that returns no rows the caller needs and takes no bound values. The message is
  // allocated by SQLite, so it is copied into text before sqlite3_free releases it.
  Status exec(const std::string& sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
      std::string text = message ? message : sqlite3_errstr(rc);
      sqlite3_free(message);
      int primary = rc & 0xFF;
      return Error{text, (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) ? kBusyError
                                                                              : kStorageError};
    }
    return {};
  }

  // Compiles each distinct SQL text once and returns the cached statement afterwards. The pointer
  // stays owned by the cache, so callers wrap it in Statement and never finalize it.
  // SQLITE_PREPARE_PERSISTENT tells SQLite that the statement will be kept for a long time.
  Result<sqlite3_stmt*> prepare(const std::string& sql) {
    auto it = statements.find(sql);
    if (it != statements.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()),
                                SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) return sqliteError(db, rc, "");
    statements.emplace(sql, stmt);
    return stmt;
  }

  Status ensureOpen() const {
    if (!db) return Error{"The database is closed", kStorageError};
    return {};
  }

  // Also checks that the database is open, so methods that begin here need no separate ensureOpen.
  // An unknown collection is refused before its name can become part of any SQL.
  Result<const CollectionSchema*> schemaOf(std::string_view collection) const {
    if (auto status = ensureOpen(); !status) return status.error();
    const CollectionSchema* schema = findCollectionSchema(collection);
    if (!schema) return Error{"Unknown collection: " + std::string(collection), kUsageError};
    return schema;
  }

  // Runs body in a transaction unless one is already open (then it joins it).
  Status writeScope(const std::function<Status()>& body) {
    // A joined body has no rollback of its own. Its error undoes the work only if the enclosing
    // body returns an error too; if that body swallows it, the outer commit keeps whatever was
    // written before the failure.
    if (transactionDepth > 0) return body();
    // IMMEDIATE takes the write lock at the start, so a busy database is reported before the body
    // has done anything, rather than at its first write. The depth is raised only once this has
    // succeeded.
    if (auto status = exec("BEGIN IMMEDIATE"); !status) return status;
    ++transactionDepth;
    Status result;
    try {
      result = body();
    } catch (const std::exception& e) {
      // Nothing half-written may stay behind an open transaction.
      result = Error{std::string("Write failed: ") + e.what(), kStorageError};
    }
    // Lowered before the commit and the events, so that an observer that writes opens a
    // transaction of its own instead of joining one that has ended.
    --transactionDepth;
    if (result) {
      // An injected commit failure takes the same path as a real one, including the rollback
      // below.
      if (auto injected = fault("commit", "")) {
        result = *injected;
      } else {
        result = exec("COMMIT");
      }
    }
    // Covers a failed body as well as a failed COMMIT, which on a busy database leaves the
    // transaction open. The result of the rollback is ignored so that the first error is the one
    // reported.
    if (!result) {
      (void)exec("ROLLBACK");
      pendingEvents.clear();
      return result;
    }
    // Sent only after a successful commit, so observers never hear of a change that was undone.
    dispatchEvents();
    return result;
  }

  // Delivers the committed changes in the order they were written. With nobody listening the queue
  // is still emptied, or an observer added later would receive old events.
  void dispatchEvents() {
    if (pendingEvents.empty() || observers.empty()) {
      pendingEvents.clear();
      return;
    }
    std::vector<ChangeEvent> events;
    // The queue is emptied before any observer runs. An observer may write, and that write fills
    // and dispatches the queue again from within this loop; its events are then delivered before
    // the remaining ones here, and none is delivered twice.
    events.swap(pendingEvents);
    for (const auto& event : events) {
      // Copies the matching functions before calling them, because an observer may add or remove
      // observers and so change the map being walked. One added during this event is first
      // considered for the next event.
      std::vector<std::pair<ObserverId, std::function<void(const ChangeEvent&)>>> targets;
      for (const auto& [id, observer] : observers) {
        if (observer.collection == event.collection) targets.emplace_back(id, observer.fn);
      }
      for (auto& [id, fn] : targets) {
        // An observer removed by an earlier one in this round is not called.
        if (observers.count(id)) fn(event);
      }
    }
  }

  // An empty optional means that no live row has the id, whether it never existed or is now a
  // tombstone. An unreadable document is an error here, unlike in find, because the caller asked
  // for this very document.
  Result<std::optional<Json>> findRow(const CollectionSchema& schema, std::string_view id) {
    auto stmt = prepare("SELECT doc FROM " + sqlName(schema.name) +
                        " WHERE id = ?1 AND deleted = 0");
    if (!stmt) return stmt.error();
    Statement s(*stmt);
    s.bind(1, id);
    int rc = s.step();
    if (rc == SQLITE_DONE) return std::optional<Json>();
    if (rc != SQLITE_ROW) return sqliteError(db, rc, "");
    auto parsed = common::parseJson(s.text(0));
    if (!parsed || !parsed->is_object()) {
      return Error{"Stored document " + std::string(schema.name) + "/" + std::string(id) +
                       " is unreadable: " +
                       (parsed ? std::string("not an object") : parsed.errorMessage()),
                   kStorageError};
    }
    return std::optional<Json>(std::move(parsed).value());
  }

  Status validate(const CollectionSchema& schema, const Json& document) {
    auto failures = validateDocument(schema, document);
    if (!failures.empty()) return validationError(schema.name, document, failures);
    return {};
  }

  // Writes a validated document as a live row, replacing a row with its id: any row, or only a
  // tombstone (then a live row is left alone and no row changes).
  Status writeRow(const CollectionSchema& schema, const std::string& id, const Json& document,
                  bool overTombstoneOnly) {
    // Values are numbered: id, text, time. The revision starts at 1 and rises with each
    // replacement, also over a tombstone, so insert, remove and insert again gives 1, 2 and 3. The
    // optional WHERE belongs to the update part: when it rejects a live row, the step still ends
    // with SQLITE_DONE, but no row counts as changed.
    auto stmt = prepare("INSERT INTO " + sqlName(schema.name) +
                        " (id, doc, deleted, deleted_at, rev, updated_at) VALUES (?1, ?2, 0, "
                        "NULL, 1, ?3) ON CONFLICT(id) DO UPDATE SET doc = excluded.doc, "
                        "deleted = 0, deleted_at = NULL, rev = rev + 1, updated_at = "
                        "excluded.updated_at" +
                        std::string(overTombstoneOnly ? " WHERE deleted = 1" : ""));
    if (!stmt) return stmt.error();
    Statement s(*stmt);
    s.bind(1, id);
    s.bind(2, common::dumpJson(document));
    s.bind(3, scheduler.now());
    int rc = s.step();
    if (rc != SQLITE_DONE) return sqliteError(db, rc, "");
    return {};
  }

  // Inserts a validated document; a live row with its id is a conflict, a tombstone is
  // replaced.
  Status insertRow(const CollectionSchema& schema, const std::string& id, const Json& document) {
    if (auto injected = fault("insert", schema.name)) return *injected;
    if (Status written = writeRow(schema, id, document, /*overTombstoneOnly=*/true); !written)
      return written;
    // A live row with this id raises no SQLite error, so the change count is the only sign of the
    // conflict. It must be read before another write on the connection replaces it.
    if (sqlite3_changes(db) == 0) {
      return Error{"Document " + id + " already exists in " + std::string(schema.name),
                   kConflictError};
    }
    // Only queued here; writeScope sends it after the commit.
    pendingEvents.push_back({std::string(schema.name), id, ChangeKind::Insert});
    return {};
  }

  Result<UpsertOutcome> upsertRow(const CollectionSchema& schema, const std::string& id,
                                  const Json& document) {
    if (auto injected = fault("upsert", schema.name)) return *injected;
    // The write alone does not tell whether it replaced something, so the row's state is read
    // first. A tombstone counts as absent: writing over one reports an insert, not an update.
    auto existing = prepare("SELECT deleted FROM " + sqlName(schema.name) + " WHERE id = ?1");
    if (!existing) return existing.error();
    bool existed = false;
    {
      // The inner scope resets this SELECT before the same row is written.
      Statement s(*existing);
      s.bind(1, id);
      int rc = s.step();
      if (rc == SQLITE_ROW) {
        existed = s.integer(0) == 0;
      } else if (rc != SQLITE_DONE) {
        return sqliteError(db, rc, "");
      }
    }
    if (Status written = writeRow(schema, id, document, /*overTombstoneOnly=*/false); !written)
      return written.error();
    pendingEvents.push_back(
        {std::string(schema.name), id, existed ? ChangeKind::Update : ChangeKind::Insert});
    return UpsertOutcome{existed};
  }

  // Turns a live row into a tombstone: the text is dropped, while the id, the time of removal and
  // a raised revision stay. A missing or already removed id gives false, queues no event and does
  // not renew the age of an existing tombstone.
  Result<bool> removeRow(const CollectionSchema& schema, std::string_view id) {
    if (auto injected = fault("remove", schema.name)) return *injected;
    auto stmt = prepare("UPDATE " + sqlName(schema.name) +
                        " SET doc = NULL, deleted = 1, deleted_at = ?2, rev = rev + 1, "
                        "updated_at = ?2 WHERE id = ?1 AND deleted = 0");
    if (!stmt) return stmt.error();
    Statement s(*stmt);
    s.bind(1, id);
    s.bind(2, scheduler.now());
    int rc = s.step();
    if (rc != SQLITE_DONE) return sqliteError(db, rc, "");
    if (sqlite3_changes(db) == 0) return false;
    pendingEvents.push_back({std::string(schema.name), std::string(id), ChangeKind::Remove});
    return true;
  }

  // Sorts failures into two kinds. An invalid document or an id conflict is listed in errors and
  // the rest goes on, so three documents with one invalid give two written and one error. Any
  // other failure rolls back the whole batch and returns no result. An id that occurs twice in an
  // insert batch is written once, and its second document becomes a conflict.
  Result<BulkWriteResult> bulkWrite(std::string_view collection,
                                    const std::vector<Json>& documents, bool replace) {
    auto schema = schemaOf(collection);
    if (!schema) return schema.error();
    BulkWriteResult result;
    Status status = writeScope([&]() -> Status {
      for (const auto& document : documents) {
        // Stays empty when the document has no string id, so that the error entry can still be
        // recorded.
        std::string id;
        if (document.is_object() && document.contains("id") && document["id"].is_string()) {
          id = document["id"].get<std::string>();
        }
        if (auto valid = validate(**schema, document); !valid) {
          result.errors.push_back({id, valid.error()});
          continue;
        }
        Status written;
        if (replace) {
          auto outcome = upsertRow(**schema, id, document);
          if (!outcome) written = outcome.error();
        } else {
          written = insertRow(**schema, id, document);
        }
        if (written) {
          result.written.push_back(id);
        } else if (written.error().code == kConflictError) {
          result.errors.push_back({id, written.error()});
        } else {
          return written;  // SQLite itself failed: the whole write fails
        }
      }
      return {};
    });
    if (!status) return status.error();
    return result;
  }

  // Creates the table and indexes of a collection and brings its documents to the schema
  // version.
  Status setUpCollection(const CollectionSchema& schema) {
    // Runs inside the single transaction of setUp at every opening; IF NOT EXISTS makes it a no-op
    // for tables and indexes already there.
    const std::string table = sqlName(schema.name);
    if (auto status = exec("CREATE TABLE IF NOT EXISTS " + table +
                           " (id TEXT PRIMARY KEY NOT NULL, doc TEXT, deleted INTEGER NOT NULL "
                           "DEFAULT 0, deleted_at INTEGER, rev INTEGER NOT NULL DEFAULT 1, "
                           "updated_at INTEGER NOT NULL)");
        !status) {
      return status;
    }
    for (auto field : schema.indexes) {
      std::string index = sqlName(std::string(schema.name) + "__" + std::string(field));
      // Live documents only: every query for them says deleted = 0, and tombstones then cost
      // the indexes nothing.
      if (auto status = exec("CREATE INDEX IF NOT EXISTS " + index + " ON " + table + " (" +
                             fieldExpression(field) + ") WHERE deleted = 0");
          !status) {
        return status;
      }
    }
    for (const auto& fields : schema.compoundIndexes) {
      // Builds the index name and its expression list side by side. For a collection notes with
      // fields a and b, the name grows from notes_ to notes__a_b, and the expressions follow in
      // the same order, which decides the queries the index can serve.
      std::string name = std::string(schema.name) + "_";
      std::string expressions;
      for (auto field : fields) {
        name += "_" + std::string(field);
        if (!expressions.empty()) expressions += ", ";
        expressions += fieldExpression(field);
      }
      if (auto status = exec("CREATE INDEX IF NOT EXISTS " + sqlName(name) + " ON " + table +
                             " (" + expressions + ") WHERE deleted = 0");
          !status) {
        return status;
      }
    }
    // Tombstones only: a partial index, so that no query for live documents picks it.
    if (auto status = exec("CREATE INDEX IF NOT EXISTS " +
                           sqlName(std::string(schema.name) + "__tombstone_age") + " ON " +
                           table + " (deleted_at) WHERE deleted = 1");
        !status) {
      return status;
    }

    // Stays empty for a collection with no recorded version, which is then recorded without
    // migrating anything.
    std::optional<int> stored;
    {
      auto stmt = prepare(std::string("SELECT version FROM ") + kVersionsTable +
                          " WHERE name = ?1");
      if (!stmt) return stmt.error();
      Statement s(*stmt);
      s.bind(1, schema.name);
      int rc = s.step();
      if (rc == SQLITE_ROW) {
        stored = static_cast<int>(s.integer(0));
      } else if (rc != SQLITE_DONE) {
        return sqliteError(db, rc, "");
      }
    }
    // Documents written under a newer schema are left as they are, and so is the recorded version;
    // lowering it would make the newer program migrate them a second time.
    if (stored && *stored > schema.version) {
      common::logWarning("[DB] Collection " + std::string(schema.name) +
                         " was written with schema version " + std::to_string(*stored) +
                         ", newer than " + std::to_string(schema.version) +
                         "; opening it without migration");
      return {};
    }
    if (stored && *stored < schema.version) {
      if (auto status = migrateCollection(schema, *stored); !status) return status;
    }
    // Reached for a new collection or after a migration; an unchanged version writes nothing. The
    // version commits together with the migrated documents, so an interrupted opening leaves both
    // old and the next one starts over.
    if (!stored || *stored != schema.version) {
      auto stmt = prepare(std::string("INSERT INTO ") + kVersionsTable +
                          " (name, version) VALUES (?1, ?2) ON CONFLICT(name) DO UPDATE SET "
                          "version = excluded.version");
      if (!stmt) return stmt.error();
      Statement s(*stmt);
      s.bind(1, schema.name);
      s.bind(2, static_cast<std::int64_t>(schema.version));
      if (int rc = s.step(); rc != SQLITE_DONE) return sqliteError(db, rc, "");
    }
    return {};
  }

  Status migrateCollection(const CollectionSchema& schema, int fromVersion) {
    const std::string table = sqlName(schema.name);
    // All live rows are read into memory before the first change, because updating or deleting
    // rows while a SELECT walks the same table can make it skip or repeat some.
    std::vector<std::pair<std::string, std::string>> rows;
    {
      auto stmt = prepare("SELECT id, doc FROM " + table + " WHERE deleted = 0");
      if (!stmt) return stmt.error();
      Statement s(*stmt);
      int rc;
      while ((rc = s.step()) == SQLITE_ROW) {
        rows.emplace_back(std::string(s.text(0)), std::string(s.text(1)));
      }
      if (rc != SQLITE_DONE) return sqliteError(db, rc, "");
    }
    const common::Millis now = scheduler.now();
    std::size_t dropped = 0;
    for (const auto& [id, text] : rows) {
      auto parsed = common::parseJson(text);
      if (!parsed || !parsed->is_object()) {
        common::logWarning("[DB] Cannot migrate unreadable document " + std::string(schema.name) +
                           "/" + id + "; it is kept as it was");
        continue;
      }
      auto migrated = migrateDocument(schema.name, std::move(parsed).value(), fromVersion,
                                      schema.version, now);
      // No result means that the migration discards this document. The row is deleted outright,
      // with no tombstone and no change event.
      if (!migrated) {
        auto stmt = prepare("DELETE FROM " + table + " WHERE id = ?1");
        if (!stmt) return stmt.error();
        Statement s(*stmt);
        s.bind(1, id);
        if (int rc = s.step(); rc != SQLITE_DONE) return sqliteError(db, rc, "");
        ++dropped;
        continue;
      }
      auto failures = validateDocument(schema, *migrated);
      if (!failures.empty()) {
        // Keep the user's data even when an old document does not fit the new schema.
        common::logWarning("[DB] Migrated document does not match the schema: " +
                           validationError(schema.name, *migrated, failures).message);
      }
      // Raises the revision but leaves updated_at alone, so the time still tells when the document
      // itself was last written.
      auto stmt = prepare("UPDATE " + table + " SET doc = ?2, rev = rev + 1 WHERE id = ?1");
      if (!stmt) return stmt.error();
      Statement s(*stmt);
      s.bind(1, id);
      s.bind(2, common::dumpJson(*migrated));
      if (int rc = s.step(); rc != SQLITE_DONE) return sqliteError(db, rc, "");
    }
    common::logInfo("[DB] Migrated " + std::string(schema.name) + " from version " +
                    std::to_string(fromVersion) + " to " + std::to_string(schema.version) + " (" +
                    std::to_string(rows.size()) + " documents, " + std::to_string(dropped) +
                    " dropped)");
    return {};
  }

  // The order matters: extended codes and the long wait come first, and the journal and
  // synchronous modes are set before the transaction, since SQLite cannot change them inside one.
  Status setUp() {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kOpenBusyTimeoutMs);
    // Reading the schema first fails cleanly on a file that is not a database, before any
    // statement could write to it.
    if (auto status = exec("SELECT count(*) FROM sqlite_master"); !status) return status;
    {
      auto stmt = prepare("PRAGMA journal_mode = WAL");
      if (!stmt) return stmt.error();
      Statement s(*stmt);
      int rc = s.step();
      if (rc != SQLITE_ROW) return sqliteError(db, rc, "Cannot switch to WAL mode");
      if (s.text(0) != "wal") {
        return Error{"Cannot switch to WAL mode (journal mode " + std::string(s.text(0)) + ")",
                     kStorageError};
      }
    }
    // In WAL mode NORMAL keeps every committed transaction across a crash of the process.
    if (auto status = exec("PRAGMA synchronous = NORMAL"); !status) return status;
    // One transaction covers every collection, so a failure in any of them leaves the file as it
    // was. A second process opening at the same time waits at the start of its own transaction and
    // then finds the tables and versions in place.
    Status created = writeScope([&]() -> Status {
      if (auto status = exec(std::string("CREATE TABLE IF NOT EXISTS ") + kVersionsTable +
                             " (name TEXT PRIMARY KEY NOT NULL, version INTEGER NOT NULL, "
                             "last_cleanup_at INTEGER)");
          !status) {
        return status;
      }
      for (const auto& schema : collectionSchemas()) {
        if (auto status = setUpCollection(schema); !status) {
          return Error{"Cannot set up collection " + std::string(schema.name) + ": " +
                           status.errorMessage(),
                       status.error().code};
        }
      }
      return {};
    });
    if (!created) return created;
    // From here on a busy database is reported quickly instead of holding up the calling thread.
    sqlite3_busy_timeout(db, kWriteBusyTimeoutMs);
    const common::Millis now = scheduler.now();
    for (const auto& schema : collectionSchemas()) openedAt[std::string(schema.name)] = now;
    return {};
  }
};

Database::Database(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Database::~Database() = default;

// Returns a database that is fully set up, or an error. On every early return the unique_ptr to
// Impl closes the connection.
Result<std::unique_ptr<Database>> Database::open(const std::filesystem::path& directory,
                                                 common::Scheduler& scheduler) {
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);
  if (ec) {
    return Error{"Cannot create " + directory.string() + ": " + ec.message(), kStorageError};
  }
  auto impl = std::make_unique<Impl>(scheduler, directory / kFileName);
  // NOMUTEX leaves out SQLite's own locking of the connection, so calls on one database must not
  // overlap across threads. SQLite usually hands back a connection even when opening fails; it is
  // stored in impl, which supplies the error text and closes it.
  int rc = sqlite3_open_v2(impl->file.c_str(), &impl->db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    Error error = sqliteError(impl->db, rc, "Cannot open " + impl->file.string());
    return error;
  }
  if (auto status = impl->setUp(); !status) {
    return Error{"Cannot open " + impl->file.string() + ": " + status.errorMessage(),
                 status.error().code};
  }
  std::unique_ptr<Database> database(new Database(std::move(impl)));
  Impl* state = database->impl_.get();
  // The clean-up pass reschedules itself for as long as the database is open.
  std::shared_ptr<std::function<void()>> tick = std::make_shared<std::function<void()>>();
  // The function refers to itself only weakly. A strong reference inside its own closure would
  // form a cycle that is never freed; instead each scheduled callback holds the strong one.
  std::weak_ptr<std::function<void()>> weakTick = tick;
  Database* self = database.get();
  *tick = [self, state, weakTick]() {
    // This timer has just fired, so its id is forgotten; otherwise shutdown would try to cancel a
    // timer that no longer exists.
    state->cleanupTimer = 0;
    if (!state->db) return;
    // A failed pass, for instance on a busy database, is only logged. The next one is scheduled
    // all the same and picks up what is left.
    if (auto purged = self->runCleanupPass(); !purged) {
      common::logWarning("[DB] Tombstone clean-up failed: " + purged.errorMessage());
    }
    if (auto next = weakTick.lock()) {
      state->cleanupTimer = state->scheduler.after(kCleanupInterval, [next] { (*next)(); });
    }
  };
  state->cleanupTimer = scheduler.after(kCleanupInterval, [tick] { (*tick)(); });
  return database;
}

// May be called again without effect. The Impl object stays, so file and scheduler still answer,
// while later reads and writes return the closed error.
Status Database::close() {
  if (!impl_->db) return {};
  impl_->shutdown();
  return {};
}

bool Database::isOpen() const { return impl_->db != nullptr; }
const std::filesystem::path& Database::file() const { return impl_->file; }
common::Scheduler& Database::scheduler() const { return impl_->scheduler; }

Result<std::optional<Json>> Database::findById(std::string_view collection, std::string_view id) {
  auto schema = impl_->schemaOf(collection);
  if (!schema) return schema.error();
  return impl_->findRow(**schema, id);
}

namespace {

// " WHERE ..." and " ORDER BY ... LIMIT ..." of a query, with the values to bind in order.
// Field names are checked against the schema, so only its plain words reach the SQL text.
Result<std::string> queryClauses(const CollectionSchema& schema, const Query& query,
                                 bool withOrder, std::vector<std::string>& values) {
  std::string sql = " WHERE deleted = 0";
  std::vector<std::pair<std::string, std::string>> equalities;
  if (!query.whereField.empty()) equalities.emplace_back(query.whereField, query.whereEquals);
  equalities.insert(equalities.end(), query.andEquals.begin(), query.andEquals.end());
  for (const auto& [field, value] : equalities) {
    if (!schema.field(field)) {
      return Error{"Unknown field " + field + " in " + std::string(schema.name), kUsageError};
    }
    // The value is added first, so the placeholder number equals the new size: the first equality
    // uses ?1 and the second ?2, and callers bind values[i] at i + 1. Values are bound as text,
    // and SQLite does not treat a JSON number or boolean as equal to text, so these conditions
    // match string fields.
    values.push_back(value);
    sql += " AND " + fieldExpression(field) + " = ?" + std::to_string(values.size());
  }
  if (!withOrder) return sql;
  if (!query.orderBy.empty()) {
    if (!schema.field(query.orderBy)) {
      return Error{"Unknown field " + query.orderBy + " in " + std::string(schema.name),
                   kUsageError};
    }
    const char* direction = query.descending ? " DESC" : " ASC";
    // The rowid breaks ties in the same direction, which gives documents with equal values a fixed
    // order. An upsert keeps the rowid of the row it replaces, so rewriting a document does not
    // move it among its equals.
    sql += " ORDER BY " + fieldExpression(query.orderBy) + direction + ", rowid" + direction;
  } else {
    sql += " ORDER BY rowid";
  }
  // A limit of 0 means no limit.
  if (query.limit > 0) sql += " LIMIT " + std::to_string(query.limit);
  return sql;
}

}  // namespace

Result<std::vector<Json>> Database::find(std::string_view collection, const Query& query) {
  auto schema = impl_->schemaOf(collection);
  if (!schema) return schema.error();
  const CollectionSchema& s = **schema;
  std::vector<std::string> values;
  auto clauses = queryClauses(s, query, true, values);
  if (!clauses) return clauses.error();
  auto stmt = impl_->prepare("SELECT id, doc FROM " + sqlName(s.name) + *clauses);
  if (!stmt) return stmt.error();
  Statement st(*stmt);
  for (std::size_t i = 0; i < values.size(); ++i) st.bind(static_cast<int>(i + 1), values[i]);
  std::vector<Json> documents;
  int rc;
  while ((rc = st.step()) == SQLITE_ROW) {
    auto parsed = common::parseJson(st.text(1));
    // One unreadable document is logged and left out so that it does not hide the others. It has
    // already counted towards a LIMIT, so the result can be shorter than the limit although more
    // rows match.
    if (!parsed || !parsed->is_object()) {
      common::logWarning("[DB] Skipping unreadable document " + std::string(s.name) + "/" +
                         std::string(st.text(0)) + ": " +
                         (parsed ? std::string("not an object") : parsed.errorMessage()));
      continue;
    }
    documents.push_back(std::move(parsed).value());
  }
  if (rc != SQLITE_DONE) return sqliteError(impl_->db, rc, "");
  return documents;
}

// Lets SQLite extract the named fields, so whole documents are neither copied out nor parsed.
// Columns are selected in the order of fields, which is what ties a column number back to its name
// below.
Result<std::vector<Json>> Database::findFields(std::string_view collection,
                                               const std::vector<std::string>& fields,
                                               const Query& query) {
  auto schema = impl_->schemaOf(collection);
  if (!schema) return schema.error();
  const CollectionSchema& s = **schema;
  std::string columns;
  for (const auto& field : fields) {
    if (!s.field(field)) {
      return Error{"Unknown field " + field + " in " + std::string(s.name), kUsageError};
    }
    if (!columns.empty()) columns += ", ";
    columns += fieldExpression(field);
  }
  if (columns.empty()) return Error{"No fields to read", kUsageError};
  std::vector<std::string> values;
  auto clauses = queryClauses(s, query, true, values);
  if (!clauses) return clauses.error();
  auto stmt = impl_->prepare("SELECT " + columns + " FROM " + sqlName(s.name) + *clauses);
  if (!stmt) return stmt.error();
  Statement st(*stmt);
  for (std::size_t i = 0; i < values.size(); ++i) st.bind(static_cast<int>(i + 1), values[i]);
  std::vector<Json> rows;
  int rc;
  while ((rc = st.step()) == SQLITE_ROW) {
    Json row = Json::object();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const int column = static_cast<int>(i);
      // Values come back in SQLite's types, not JSON's: true and false arrive as 1 and 0, and an
      // array or object arrives as its JSON text. A missing or null field is SQL NULL and is left
      // out of the row.
      switch (sqlite3_column_type(st.get(), column)) {
        case SQLITE_INTEGER:
          row[fields[i]] = st.integer(column);
          break;
        case SQLITE_FLOAT:
          row[fields[i]] = sqlite3_column_double(st.get(), column);
          break;
        case SQLITE_TEXT:
          row[fields[i]] = std::string(st.text(column));
          break;
        default:
          break;
      }
    }
    rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) return sqliteError(impl_->db, rc, "");
  return rows;
}

Result<std::size_t> Database::count(std::string_view collection) {
  return count(collection, Query{});
}

Result<std::size_t> Database::count(std::string_view collection, const Query& query) {
  auto schema = impl_->schemaOf(collection);
  if (!schema) return schema.error();
  std::vector<std::string> values;
  // Without the order part the limit is left out too, so a count covers every match whatever
  // query.limit says.
  auto clauses = queryClauses(**schema, query, false, values);
  if (!clauses) return clauses.error();
  auto stmt = impl_->prepare("SELECT count(*) FROM " + sqlName((*schema)->name) + *clauses);
  if (!stmt) return stmt.error();
  Statement s(*stmt);
  for (std::size_t i = 0; i < values.size(); ++i) s.bind(static_cast<int>(i + 1), values[i]);
  int rc = s.step();
  if (rc != SQLITE_ROW) return sqliteError(impl_->db, rc, "");
  return static_cast<std::size_t>(s.integer(0));
}

// Groups the live documents by the text of one field. Three documents with "a", one with "b" and
// one without the field give a = 3 and b = 1; groups whose value is not text are passed over, so
// the sum can be lower than count.
Result<std::unordered_map<std::string, std::size_t>> Database::countByField(std::string_view collection,
                                                                           const std::string& field) {
  auto schema = impl_->schemaOf(collection);
  if (!schema) return schema.error();
  if (!(*schema)->field(field)) {
    return Error{"Unknown field " + field + " in " + std::string((*schema)->name), kUsageError};
  }
  const std::string key = fieldExpression(field);
  auto stmt = impl_->prepare("SELECT " + key + ", count(*) FROM " + sqlName((*schema)->name) +
                             " WHERE deleted = 0 GROUP BY " + key);
  if (!stmt) return stmt.error();
  Statement st(*stmt);
  std::unordered_map<std::string, std::size_t> counts;
  int rc;
  while ((rc = st.step()) == SQLITE_ROW) {
    if (sqlite3_column_type(st.get(), 0) != SQLITE_TEXT) continue;
    counts[std::string(st.text(0))] = static_cast<std::size_t>(st.integer(1));
  }
  if (rc != SQLITE_DONE) return sqliteError(impl_->db, rc, "");
  return counts;
}

Status Database::insert(std::string_view collection, const Json& document) {
  auto schema = impl_->schemaOf(collection);
  if (!schema) return schema.error();
  // Checked before the transaction starts, so a refused document never takes the write lock. The
  // next line reads the id as a string without testing it and depends on this check coming first.
  if (auto valid = impl_->validate(**schema, document); !valid) return valid;
  const std::string id = document["id"].get<std::string>();
  return impl_->writeScope([&] { return impl_->insertRow(**schema, id, document); });
}

Result<UpsertOutcome> Database::upsert(std::string_view collection, const Json& document) {
  auto schema = impl_->schemaOf(collection);
  if (!schema) return schema.error();
  if (auto valid = impl_->validate(**schema, document); !valid) return valid.error();
  const std::string id = document["id"].get<std::string>();
  // writeScope passes back only a status, so the outcome leaves the body through this variable. It
  // is returned only when the scope has succeeded.
  UpsertOutcome outcome;
  Status status = impl_->writeScope([&]() -> Status {
    auto written = impl_->upsertRow(**schema, id, document);
    if (!written) return written.error();
    outcome = *written;
    return {};
  });
  if (!status) return status.error();
  return outcome;
}

Result<bool> Database::remove(std::string_view collection, std::string_view id) {
  auto schema = impl_->schemaOf(collection);
  if (!schema) return schema.error();
  bool removed = false;
  Status status = impl_->writeScope([&]() -> Status {
    auto result = impl_->removeRow(**schema, id);
    if (!result) return result.error();
    removed = *result;
    return {};
  });
  if (!status) return status.error();
  return removed;
}

Result<BulkWriteResult> Database::bulkInsert(std::string_view collection,
                                             const std::vector<Json>& documents) {
  return impl_->bulkWrite(collection, documents, false);
}

Result<BulkWriteResult> Database::bulkUpsert(std::string_view collection,
                                             const std::vector<Json>& documents) {
  return impl_->bulkWrite(collection, documents, true);
}

// Removes all the ids in one transaction, or none of them if a removal fails. Ids that are missing
// or already removed are not errors and are not counted, so an id listed twice counts once.
Result<std::size_t> Database::bulkRemove(std::string_view collection,
                                         const std::vector<std::string>& ids) {
  auto schema = impl_->schemaOf(collection);
  if (!schema) return schema.error();
  std::size_t removed = 0;
  Status status = impl_->writeScope([&]() -> Status {
    for (const auto& id : ids) {
      auto result = impl_->removeRow(**schema, id);
      if (!result) return result.error();
      if (*result) ++removed;
    }
    return {};
  });
  if (!status) return status.error();
  return removed;
}

// Inserts, upserts and removals called from body join this transaction, and their events wait
// until it commits. An error returned by body, or a std::exception it throws, undoes them all.
Status Database::transaction(const std::function<Status()>& body) {
  if (auto status = impl_->ensureOpen(); !status) return status;
  return impl_->writeScope(body);
}

// Reports changes committed through this object; writes by another connection to the same file
// cause no event. Ids start at 1 and are not reused, so an old id cannot remove a newer observer.
ObserverId Database::observe(std::string_view collection,
                             std::function<void(const ChangeEvent&)> fn) {
  ObserverId id = impl_->nextObserver++;
  impl_->observers.emplace(id, Impl::Observer{std::string(collection), std::move(fn)});
  return id;
}

void Database::unobserve(ObserverId id) { impl_->observers.erase(id); }

Result<int> Database::storedVersion(std::string_view collection) {
  auto schema = impl_->schemaOf(collection);
  if (!schema) return schema.error();
  auto stmt = impl_->prepare(std::string("SELECT version FROM ") + kVersionsTable +
                             " WHERE name = ?1");
  if (!stmt) return stmt.error();
  Statement s(*stmt);
  s.bind(1, collection);
  int rc = s.step();
  // A collection without a recorded version is an error here, not an empty result.
  if (rc == SQLITE_DONE) return Error{"No stored version for " + std::string(collection)};
  if (rc != SQLITE_ROW) return sqliteError(impl_->db, rc, "");
  return static_cast<int>(s.integer(0));
}

// Deletes old tombstones for good and returns how many went. Two conditions are checked per
// collection: how long this process has had it open, and how long ago any process last cleaned it.
// The write lock is taken before those times are read, so two processes cannot both find the same
// collection due.
Result<std::size_t> Database::runCleanupPass() {
  if (auto status = impl_->ensureOpen(); !status) return status.error();
  const common::Millis now = impl_->scheduler.now();
  std::size_t purged = 0;
  Status status = impl_->writeScope([&]() -> Status {
    for (const auto& schema : collectionSchemas()) {
      auto opened = impl_->openedAt.find(schema.name);
      if (opened == impl_->openedAt.end() || now - opened->second < kCleanupMinimumAge) continue;
      // Another window that ran the pass recently has done this collection's work already.
      {
        auto stmt = impl_->prepare(std::string("SELECT last_cleanup_at FROM ") + kVersionsTable +
                                   " WHERE name = ?1");
        if (!stmt) return stmt.error();
        Statement s(*stmt);
        s.bind(1, schema.name);
        int rc = s.step();
        // The second comparison handles a clock that was set back: a last pass that lies in the
        // future would otherwise give a negative age and block the clean-up until the clock caught
        // up.
        if (rc == SQLITE_ROW && !s.isNull(0) && now - s.integer(0) < kCleanupInterval &&
            now >= s.integer(0)) {
          continue;
        }
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return sqliteError(impl_->db, rc, "");
      }
      {
        auto stmt = impl_->prepare("DELETE FROM " + sqlName(schema.name) +
                                   " WHERE deleted = 1 AND deleted_at <= ?1");
        if (!stmt) return stmt.error();
        Statement s(*stmt);
        // A tombstone exactly as old as the retention period is already deleted, since the
        // comparison includes equality.
        s.bind(1, now - kTombstoneRetention);
        if (int rc = s.step(); rc != SQLITE_DONE) return sqliteError(impl_->db, rc, "");
        purged += static_cast<std::size_t>(sqlite3_changes(impl_->db));
      }
      {
        // Recorded in the same transaction as the deletion, and also when nothing was old enough
        // to delete, so other connections skip this collection until the interval has passed.
        auto stmt = impl_->prepare(std::string("UPDATE ") + kVersionsTable +
                                   " SET last_cleanup_at = ?2 WHERE name = ?1");
        if (!stmt) return stmt.error();
        Statement s(*stmt);
        s.bind(1, schema.name);
        s.bind(2, now);
        if (int rc = s.step(); rc != SQLITE_DONE) return sqliteError(impl_->db, rc, "");
      }
    }
    return {};
  });
  if (!status) return status.error();
  return purged;
}

// Replaces any earlier injector; an empty function switches injection off.
void Database::setFaultInjector(FaultInjector injector) { impl_->faults = std::move(injector); }

}  // namespace penlore::store
