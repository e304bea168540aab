/*
 * Statements run through libpq and come back as one SqlOutcome, so callers test a flag and never
 * handle a PGresult themselves. Rows and error fields are copied into strings before the result is
 * freed. A Database owns its connection from connect() until destruction; a Transaction only
 * borrows the Database, which must outlive it.
 */
#include "backend/devserver/database.h"

#include <libpq-fe.h>

namespace penlore::backend {

namespace {

SqlValue field(const PGresult* result, int code) {
  const char* value = PQresultErrorField(result, code);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Takes ownership of `result` and frees it. A null result, which libpq gives when it could not
// send the statement or ran out of memory, counts as a fatal error, and the message then comes
// from the connection.
SqlOutcome outcomeOf(PGconn* connection, PGresult* result) {
  SqlOutcome outcome;
  ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
    outcome.ok = true;
    int columns = PQnfields(result);
    for (int c = 0; c < columns; ++c) outcome.rows.columns.emplace_back(PQfname(result, c));
    int rows = PQntuples(result);
    outcome.rows.rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
      std::vector<SqlValue> row;
      row.reserve(columns);
      for (int c = 0; c < columns; ++c) {
        // PQgetvalue gives an empty string for NULL too, so only this test keeps NULL and ''
        // apart.
        if (PQgetisnull(result, r, c)) row.emplace_back(std::nullopt);
        else row.emplace_back(std::string(PQgetvalue(result, r, c), PQgetlength(result, r, c)));
      }
      outcome.rows.rows.push_back(std::move(row));
    }
    const char* affected = PQcmdTuples(result);
    // The count arrives as text: "3" after an UPDATE of three rows, but empty after BEGIN, which
    // leaves `affected` at 0.
    if (affected != nullptr && *affected != '\0') outcome.rows.affected = std::atol(affected);
  } else {
    outcome.error.sqlState = field(result, PG_DIAG_SQLSTATE).value_or("");
    SqlValue primary = field(result, PG_DIAG_MESSAGE_PRIMARY);
    outcome.error.message = primary ? *primary : std::string(PQerrorMessage(connection));
    outcome.error.detail = field(result, PG_DIAG_MESSAGE_DETAIL);
    outcome.error.hint = field(result, PG_DIAG_MESSAGE_HINT);
  }
  if (result) PQclear(result);
  return outcome;
}

}  // namespace

SqlValue SqlRows::scalar() const {
  if (rows.empty() || rows.front().empty()) return std::nullopt;
  return rows.front().front();
}

std::unique_ptr<Database> Database::connect(const std::string& conninfo, SqlError* error) {
  PGconn* connection = PQconnectdb(conninfo.c_str());
  if (PQstatus(connection) != CONNECTION_OK) {
    // The text belongs to the connection, so it must be copied before PQfinish.
    if (error) error->message = PQerrorMessage(connection);
    PQfinish(connection);
    return nullptr;
  }
  return std::unique_ptr<Database>(new Database(connection));
}

Database::~Database() { PQfinish(connection_); }

bool Database::ensureConnected() {
  // PQstatus reports the last known state without asking the server, so a dropped connection shows
  // only after a statement has failed on it. PQreset then opens a new session; an open transaction
  // does not survive it.
  if (PQstatus(connection_) == CONNECTION_OK) return true;
  PQreset(connection_);
  return PQstatus(connection_) == CONNECTION_OK;
}

SqlOutcome Database::run(const std::string& sql, const std::vector<SqlValue>& params) {
  // Text parameters end at the first NUL byte, so a value holding one would silently become
  // a different, shorter value; PostgreSQL text cannot hold it anyway.
  for (const auto& param : params) {
    if (param && param->find('\0') != std::string::npos) {
      SqlOutcome refused;
      refused.error.sqlState = "22P05";
      refused.error.message = "unsupported Unicode escape sequence: text must not contain \\u0000";
      return refused;
    }
  }
  std::vector<const char*> values;
  std::vector<int> lengths;
  values.reserve(params.size());
  for (const auto& param : params) {
    // These pointers refer to the strings in `params`, which must stay unchanged until
    // PQexecParams returns. A null pointer is sent as SQL NULL.
    values.push_back(param ? param->c_str() : nullptr);
    lengths.push_back(param ? static_cast<int>(param->size()) : 0);
  }
  PGresult* result = PQexecParams(connection_, sql.c_str(), static_cast<int>(params.size()),
                                  nullptr, values.data(), lengths.data(), nullptr, 0);
  return outcomeOf(connection_, result);
}

SqlOutcome Database::runScript(const std::string& sql) {
  PGresult* result = PQexec(connection_, sql.c_str());
  // PQexec returns only the last result; an error stops the script and is what comes back.
  return outcomeOf(connection_, result);
}

Transaction::Transaction(Database& db) : db_(db) { begun_ = db_.run("begin").ok; }

SqlOutcome Transaction::commit() {
  // Set before the outcome is known, so the destructor sends no rollback even when the commit
  // fails.
  finished_ = true;
  return db_.run("commit");
}

Transaction::~Transaction() {
  if (begun_ && !finished_) (void)db_.run("rollback");
}

}  // namespace penlore::backend
