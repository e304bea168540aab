#pragma once
// A small synchronous libpq connection: statements with text parameters, results as text,
// and PostgreSQL's own error fields (SQLSTATE, message, detail, hint) on failure.

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pg_conn;

namespace penlore::backend {

using SqlValue = std::optional<std::string>;  // nullopt is SQL NULL

struct SqlError {
  std::string sqlState;  // five characters, or empty when the connection itself failed
  std::string message;
  SqlValue detail;
  SqlValue hint;
};

struct SqlRows {
  std::vector<std::string> columns;
  std::vector<std::vector<SqlValue>> rows;
  long affected = 0;  // rows changed by INSERT/UPDATE/DELETE

  bool empty() const { return rows.empty(); }
  // The first column of the first row, when there is one and it is not NULL.
  SqlValue scalar() const;
};

struct SqlOutcome {
  bool ok = false;
  SqlRows rows;
  SqlError error;
  explicit operator bool() const { return ok; }
};

class Database {
 public:
  // Connects; on failure the returned SqlError says why.
  static std::unique_ptr<Database> connect(const std::string& conninfo, SqlError* error);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // One statement with $1..$n parameters (types inferred by the server).
  SqlOutcome run(const std::string& sql, const std::vector<SqlValue>& params = {});
  // Several statements at once, without parameters (migration files).
  SqlOutcome runScript(const std::string& sql);

  // Reconnects when the server dropped the connection; true when it is usable.
  bool ensureConnected();

 private:
  explicit Database(pg_conn* connection) : connection_(connection) {}
  pg_conn* connection_;
};

// BEGIN on construction; ROLLBACK on destruction unless commit() was called.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  bool begun() const { return begun_; }
  SqlOutcome commit();

 private:
  Database& db_;
  bool begun_ = false;
  bool finished_ = false;
};

}  // namespace penlore::backend
