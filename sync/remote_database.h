#pragma once
// The three remote procedures of the backend's database interface, as the sync code calls
// them. BackendClient implements them over HTTP; each completion receives the procedure's
// result object, or the server's error text as received.

#include <string>
#include <vector>

#include "common/async.h"
#include "common/json.h"

namespace penlore::sync {

class RemoteDatabase {
 public:
  virtual ~RemoteDatabase() = default;

  // `get_changes_since`: rows of every table changed since `sinceTimestamp` (ISO 8601), and
  // `server_time`.
  virtual void getChangesSince(const std::string& userId, const std::string& sinceTimestamp,
                               common::Completion<common::Json> done) = 0;
  // `bulk_upsert_with_conflict_resolution`: `results` (one per row) and `summary`.
  virtual void bulkUpsert(const std::string& table, const common::Json& rows,
                          common::Completion<common::Json> done) = 0;
  // `bulk_delete`: `deleted` and `requested` counts.
  virtual void bulkDelete(const std::string& table, const std::vector<std::string>& ids,
                          common::Completion<common::Json> done) = 0;
};

}  // namespace penlore::sync
