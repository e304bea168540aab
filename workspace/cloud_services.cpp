/*
 * Wires up the objects a process needs to talk to the backend and lends them to the user-change
 * procedure as callbacks. The constructor builds them in order of dependence, as later ones keep
 * pointers or references to earlier ones. start() then sets the sync engine and the connection
 * checks going, and stop() or the destructor ends them.
 */
#include "workspace/cloud_services.h"

#include <nlohmann/json.hpp>

#include "account/auth_service.h"
#include "account/auth_callback.h"
#include "account/profile_service.h"
#include "account/user_store.h"
#include "common/http.h"
#include "store/sync_queue.h"
#include "sync/backend_client.h"
#include "sync/connection_health.h"
#include "sync/network_monitor.h"
#include "sync/sync_engine.h"

namespace penlore::workspace {

CloudServices::CloudServices(common::Scheduler& scheduler, common::KeyValueStore& storage,
                             store::Database& database, store::SyncQueue& queue,
                             CloudServicesOptions options)
    : scheduler_(scheduler), database_(database), queue_(queue), options_(std::move(options)) {
  common::HttpTransport* http = options_.http;
  // Without a transport from the options one is created and owned here; a given one is only
  // borrowed and must outlive this object.
  if (!http) {
    ownHttp_ = std::make_unique<common::Http>(scheduler_);
    http = ownHttp_.get();
  }
  http_ = http;
  client_ = std::make_unique<sync::BackendClient>(scheduler_, *http, storage, options_.backend);
  health_ = std::make_unique<sync::ConnectionHealth>(
      scheduler_, options_.backend.configured(),
      [client = client_.get()](common::Completion<void> done) { client->probeAuthService(std::move(done)); });
  if (options_.watchNetwork) network_ = std::make_unique<sync::GioNetworkMonitor>();
  auth_ = std::make_unique<account::AuthService>(scheduler_, storage, client_.get(), *health_, options_.origin);
  users_ = std::make_unique<account::UserStore>(*auth_);
  profile_ = std::make_unique<account::ProfileService>(*auth_, *users_);
  callback_ = std::make_unique<account::AuthCallback>(scheduler_, client_.get());
  sync::SyncEngineOptions engineOptions;
  engineOptions.throttleDelayMs = options_.throttleDelayMs;
  engine_ = std::make_unique<sync::SyncEngine>(
      database_, queue_, scheduler_, client_.get(), options_.backend.configured(), *health_,
      [users = users_.get()](common::Completion<std::optional<std::string>> done) {
        // Answers at once from the user store, on the caller's stack.
        done(users->signedInUserId());
      },
      options_.network ? options_.network : network_.get(), engineOptions);
}

// Stops the engine and the checks while all the members still exist.
CloudServices::~CloudServices() { stop(); }

void CloudServices::start() {
  if (started_) return;
  started_ = true;
  engine_->start();
  health_->start();
}

void CloudServices::stop() {
  if (!started_) return;
  started_ = false;
  engine_->stop();
  health_->stop();
}

// The hooks hold raw pointers into this object, so they must not be used after it is gone.
UserChangeHooks CloudServices::userChangeHooks() {
  UserChangeHooks hooks;
  hooks.isAnonymous = [auth = auth_.get()](const std::string& id) { return auth->isAnonymousUser(id); };
  hooks.backendConfigured = [configured = options_.backend.configured()] { return configured; };
  hooks.fullSync = [engine = engine_.get()](const std::string& id, common::Completion<void> done) {
    engine->fullSync(id, [done](common::Result<sync::FullSyncResult> result) {
      if (!result.ok()) return done(common::Status(result.error()));
      // A full sync can succeed as a call and still carry a push error; that counts as a failure
      // here.
      if (!result->push.error.empty()) return done(common::Status::failure(result->push.error));
      done(common::Status::success());
    });
  };
  hooks.transfer = [this](const std::string& from, const std::string& to) {
    return transferLocalDataToAccount(database_, queue_, from, to);
  };
  return hooks;
}

}  // namespace penlore::workspace
