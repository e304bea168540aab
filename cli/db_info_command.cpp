// penlore-cli db-info [DIR]: opens the local database (in DIR, else the user's data directory)
// and prints every collection's schema version and document count, and the sync queue's
// pending and failed items, as JSON.

#include <nlohmann/json.hpp>

#include <chrono>

#include "cli/commands.h"
#include "cli/io.h"
#include "common/json.h"
#include "common/paths.h"
#include "common/scheduler.h"
#include "store/database.h"
#include "store/schemas.h"
#include "store/sync_queue.h"

namespace penlore::cli {

int runDbInfo(const Args& args) {
  if (args.size() > 1) return fail("usage: db-info [DIR]");
  const std::filesystem::path dir =
      args.empty() ? common::dataDirectory() : std::filesystem::path(args[0]);
  // One-shot tool: a clock that starts at the real time is all the database needs.
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  common::ManualScheduler clock(now);
  auto db = store::Database::open(dir, clock);
  if (!db) return fail(db.errorMessage());
  nlohmann::json collections = nlohmann::json::array();
  for (const auto& schema : store::collectionSchemas()) {
    auto version = (*db)->storedVersion(schema.name);
    auto count = (*db)->count(schema.name);
    if (!version || !count) {
      return fail(!version ? version.errorMessage() : count.errorMessage());
    }
    collections.push_back({{"name", schema.name}, {"version", *version}, {"count", *count}});
  }
  store::SyncQueue queue(**db, clock, nullptr);
  auto status = queue.status();
  if (!status) return fail(status.errorMessage());
  nlohmann::json out = {{"file", (*db)->file().string()},
                        {"collections", collections},
                        {"syncQueue", {{"pending", status->pending}, {"failed", status->failed}}}};
  const int written = writeStandardOutput(common::dumpJson(out) + "\n");
  if (!(*db)->close()) return 1;
  return written;
}

}  // namespace penlore::cli
