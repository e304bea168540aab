// penlore-cli sync [DIR]: runs a full sync for the signed-in user, as the application does at
// start-up: push of the local sync queue, then pull of what changed on the server. The session
// comes from the per-machine key/value storage, the database from DIR (default: the user's data
// directory), the backend from PENLORE_BACKEND_URL and PENLORE_BACKEND_KEY. Prints the counts
// as JSON.

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <thread>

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

common::Millis wallClock() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A one-shot tool's loop: the clock follows real time, so timers (the throttle pauses, time
// limits) last as long as in the application, and completions posted by the HTTP worker run
// here until `done` holds a value.
template <typename T>
void runUntil(common::ManualScheduler& clock, const std::optional<T>& done) {
  while (!done) {
    clock.runPending();
    if (done) break;
    const common::Millis now = wallClock();
    if (now > clock.now()) clock.advance(now - clock.now());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

int runSync(const Args& args) {
  if (args.size() > 1) return fail("usage: sync [DIR]");
  const std::filesystem::path dir =
      args.empty() ? common::dataDirectory() : std::filesystem::path(args[0]);
  const sync::BackendConfig config = sync::BackendConfig::fromEnvironment();
  if (!config.configured()) return fail(sync::kNotConfiguredError);

  int status = 1;
  {
    common::ManualScheduler scheduler(wallClock());
    common::Http http(scheduler);
    common::KeyValueStore keyValues(common::keyValueStoreFile());
    sync::BackendClient client(scheduler, http, keyValues, config);
    if (!client.session()) return fail("Not signed in");
    // The stored session may have ended; the server says whether it is still valid.
    std::optional<common::Result<std::optional<sync::AuthUser>>> user;
    client.getUser([&](auto result) { user = std::move(result); });
    runUntil(scheduler, user);
    if (!user->ok() || !user->value()) {
      return fail(user->ok() ? "Not signed in" : user->errorMessage());
    }
    const std::string userId = user->value()->id;

    auto db = store::Database::open(dir, scheduler);
    if (!db) return fail(db.errorMessage());
    {
      store::SyncQueue queue(**db, scheduler, &keyValues);
      sync::ConnectionHealth health(scheduler, true, [&](common::Completion<void> done) {
        client.probeAuthService(std::move(done));
      });
      sync::SyncEngine engine(
          **db, queue, scheduler, &client, true, health,
          [userId](common::Completion<std::optional<std::string>> done) { done(std::optional<std::string>(userId)); });
      std::optional<bool> checked;
      health.checkNow([&](bool reachable) { checked = reachable; });
      runUntil(scheduler, checked);

      std::optional<common::Result<sync::FullSyncResult>> synced;
      engine.fullSync(userId, [&](auto result) { synced = std::move(result); });
      runUntil(scheduler, synced);
      if (!synced->ok()) {
        status = fail(synced->errorMessage());
      } else {
        writeStandardOutput(common::dumpJson(sync::toJson(synced->value())) + "\n");
        status = synced->value().push.error.empty() ? 0 : fail(synced->value().push.error);
      }
    }
    if (!(*db)->close()) status = 1;
  }
  return status;
}

}  // namespace penlore::cli
