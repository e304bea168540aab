#pragma once
// The backend side of one process: the HTTP client, the backend client, the connection health
// monitor, the platform's network notifications, the sync engine, the auth service with the
// user store, and the profile service, built in the order they depend on each other. Both hosts
// and the command-line tool use it, so they all speak to the backend in the same way.

#include <memory>
#include <string>

#include "common/async.h"
#include "sync/backend_config.h"
#include "workspace/user_change.h"

namespace penlore::common {
class HttpTransport;
class KeyValueStore;
class Scheduler;
}  // namespace penlore::common
namespace penlore::store {
class Database;
class SyncQueue;
}  // namespace penlore::store
namespace penlore::sync {
class BackendClient;
class ConnectionHealth;
class NetworkMonitor;
class SyncEngine;
}  // namespace penlore::sync
namespace penlore::account {
class AuthCallback;
class AuthService;
class ProfileService;
class UserStore;
}  // namespace penlore::account

namespace penlore::workspace {

struct CloudServicesOptions {
  // The build settings, overridden by PENLORE_BACKEND_URL and PENLORE_BACKEND_KEY.
  sync::BackendConfig backend = sync::BackendConfig::fromEnvironment();
  // The application's own origin; the sign-up confirmation link leads to "<origin>/auth/callback".
  std::string origin = "http://localhost";
  // Listen to the operating system's network notifications (GIO); off for the command line.
  bool watchNetwork = true;
  // The network notifications to use instead of GIO's (tests); not owned.
  sync::NetworkMonitor* network = nullptr;
  // The HTTP transport to use instead of an own libsoup client (tests).
  common::HttpTransport* http = nullptr;
  // Pause between throttled push batches.
  common::Millis throttleDelayMs = 500;
};

class CloudServices {
 public:
  CloudServices(common::Scheduler& scheduler, common::KeyValueStore& storage,
                store::Database& database, store::SyncQueue& queue, CloudServicesOptions options);
  ~CloudServices();
  CloudServices(const CloudServices&) = delete;
  CloudServices& operator=(const CloudServices&) = delete;

  // Starts the sync engine (network notifications, the queue's trigger) and the connection
  // checks (one now, then every 30 s); stop() undoes both. Both may be called more than once.
  void start();
  void stop();

  bool configured() const { return options_.backend.configured(); }

  // The parts of the user-change procedure that belong to the backend: the anonymous test,
  // whether the backend is configured, the full sync and the transfer of local data.
  UserChangeHooks userChangeHooks();

  // The one HTTP client of the process (the backend's, the assistant's, the feedback form's).
  common::HttpTransport& http() { return *http_; }
  sync::BackendClient& client() { return *client_; }
  sync::ConnectionHealth& health() { return *health_; }
  sync::SyncEngine& engine() { return *engine_; }
  account::AuthService& auth() { return *auth_; }
  account::UserStore& users() { return *users_; }
  account::ProfileService& profile() { return *profile_; }
  // The e-mail link page's state (one page at a time).
  account::AuthCallback& authCallback() { return *callback_; }

 private:
  common::Scheduler& scheduler_;
  store::Database& database_;
  store::SyncQueue& queue_;
  CloudServicesOptions options_;
  std::unique_ptr<common::HttpTransport> ownHttp_;
  common::HttpTransport* http_ = nullptr;
  std::unique_ptr<sync::BackendClient> client_;
  std::unique_ptr<sync::ConnectionHealth> health_;
  std::unique_ptr<sync::NetworkMonitor> network_;
  std::unique_ptr<account::AuthService> auth_;
  std::unique_ptr<account::UserStore> users_;
  std::unique_ptr<account::ProfileService> profile_;
  std::unique_ptr<account::AuthCallback> callback_;
  std::unique_ptr<sync::SyncEngine> engine_;
  bool started_ = false;
};

}  // namespace penlore::workspace
