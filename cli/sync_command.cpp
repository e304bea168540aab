// penlore-cli sync [DIR]: runs a full sync for the signed-in user, as the application does at
// start-up: push of the local sync queue, then pull of what changed on the server. The session
// comes from the per-machine key/value storage, the database from DIR (default: the user's data
// directory), the backend from PENLORE_BACKEND_URL and PENLORE_BACKEND_KEY. Prints the counts
// as JSON.

#include <glib.h>
#include <nlohmann/json.hpp>

#include <optional>

#include "cli/commands.h"
#include "cli/io.h"
#include "common/http.h"
#include "common/json.h"
#include "common/key_value_store.h"
#include "common/paths.h"
#include "common/scheduler.h"
#include "store/database.h"
#include "store/sync_queue.h"
#include "sync/backend_client.h"
#include "sync/connection_health.h"
#include "sync/sync_engine.h"

namespace penlore::cli {

namespace {

// Runs the context until `done` holds a value.
template <typename T>
void runUntil(GMainContext* context, const std::optional<T>& done) {
  while (!done) g_main_context_iteration(context, TRUE);
}

}  // namespace

int runSync(const Args& args) {
  if (args.size() > 1) return fail("usage: sync [DIR]");
  const std::filesystem::path dir =
      args.empty() ? common::dataDirectory() : std::filesystem::path(args[0]);
  const sync::BackendConfig config = sync::BackendConfig::fromEnvironment();
  if (!config.configured()) return fail(sync::kNotConfiguredError);

  GMainContext* context = g_main_context_new();
  int status = 1;
  {
    common::GLibScheduler scheduler(context);
    common::Http http(scheduler);
    common::KeyValueStore keyValues(common::keyValueStoreFile());
    sync::BackendClient client(scheduler, http, keyValues, config);
    if (!client.session()) {
      g_main_context_unref(context);
      return fail("Not signed in");
    }
    // The stored session may have ended; the server says whether it is still valid.
    std::optional<common::Result<std::optional<sync::AuthUser>>> user;
    client.getUser([&](auto result) { user = std::move(result); });
    runUntil(context, user);
    if (!user->ok() || !user->value()) {
      std::string message = user->ok() ? "Not signed in" : user->errorMessage();
      g_main_context_unref(context);
      return fail(message);
    }
    const std::string userId = user->value()->id;

    auto db = store::Database::open(dir, scheduler);
    if (!db) {
      g_main_context_unref(context);
      return fail(db.errorMessage());
    }
    {
      store::SyncQueue queue(**db, scheduler, &keyValues);
      sync::ConnectionHealth health(scheduler, true, [&](common::Completion<void> done) {
        client.probeAuthService(std::move(done));
      });
      sync::SyncEngine engine(
          **db, queue, scheduler, &client, true, health,
          [userId](common::Completion<std::optional<std::string>> done) { done(userId); });
      std::optional<bool> checked;
      health.checkNow([&](bool reachable) { checked = reachable; });
      runUntil(context, checked);

      std::optional<common::Result<sync::FullSyncResult>> synced;
      engine.fullSync(userId, [&](auto result) { synced = std::move(result); });
      runUntil(context, synced);
      if (!synced->ok()) {
        status = fail(synced->errorMessage());
      } else {
        writeStandardOutput(common::dumpJson(sync::toJson(synced->value())) + "\n");
        status = synced->value().push.error.empty() ? 0 : fail(synced->value().push.error);
      }
    }
    if (!(*db)->close()) status = 1;
  }
  g_main_context_unref(context);
  return status;
}

}  // namespace penlore::cli
