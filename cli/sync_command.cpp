// penlore-cli sync [DIR]: runs a full sync for the signed-in user, as the application does at
// start-up: push of the local sync queue, then pull of what changed on the server. The session
// comes from the per-machine key/value storage, the database from DIR (default: the user's data
// directory), the backend from PENLORE_BACKEND_URL and PENLORE_BACKEND_KEY. Prints the counts
// as JSON.

#include <nlohmann/json.hpp>

#include <optional>

#include "account/user_store.h"
#include "cli/commands.h"
#include "cli/io.h"
#include "cli/real_time_loop.h"
#include "common/json.h"
#include "common/key_value_store.h"
#include "common/paths.h"
#include "store/database.h"
#include "store/sync_queue.h"
#include "sync/backend_client.h"
#include "sync/connection_health.h"
#include "sync/sync_engine.h"
#include "workspace/cloud_services.h"

namespace penlore::cli {

int runSync(const Args& args) {
  if (args.size() > 1) return fail("usage: sync [DIR]");
  const std::filesystem::path dir =
      args.empty() ? common::dataDirectory() : std::filesystem::path(args[0]);
  const sync::BackendConfig config = sync::BackendConfig::fromEnvironment();
  if (!config.configured()) return fail(sync::kNotConfiguredError);

  int status = 1;
  {
    RealTimeLoop loop;
    common::KeyValueStore keyValues(common::keyValueStoreFile());
    auto db = store::Database::open(dir, loop.clock);
    if (!db) return fail(db.errorMessage());
    {
      store::SyncQueue queue(**db, loop.clock, &keyValues);
      workspace::CloudServicesOptions options;
      options.backend = config;
      options.watchNetwork = false;
      workspace::CloudServices cloud(loop.clock, keyValues, **db, queue, options);
      if (!cloud.client().session()) return fail("Not signed in");
      // The stored session may have ended: the session start asks the server, as at start-up.
      bool resolved = false;
      cloud.users().initializeUser([&] { resolved = true; });
      loop.runUntil(resolved);
      const std::optional<std::string> userId = cloud.users().signedInUserId();
      if (!userId) return fail("Not signed in");
      bool checked = false;
      cloud.health().checkNow([&](bool) { checked = true; });
      loop.runUntil(checked);

      std::optional<common::Result<sync::FullSyncResult>> synced;
      cloud.engine().fullSync(*userId, [&](auto result) { synced = std::move(result); });
      loop.runUntil([&] { return synced.has_value(); }, std::chrono::hours(1));
      if (!synced->ok()) {
        status = fail(synced->errorMessage());
      } else {
        status = writeStandardOutput(common::dumpJson(sync::toJson(synced->value())) + "\n");
        if (!synced->value().push.error.empty()) status = fail(synced->value().push.error);
      }
    }
    if (!(*db)->close()) status = 1;
  }
  return status;
}

}  // namespace penlore::cli
