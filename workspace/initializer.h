#pragma once
// AppInitializer: brings the workspace up and takes it down. Start-up opens the local database,
// registers the desktop shutdown handler that closes it, resolves the (anonymous) user, creates
// the sample project for a first-time user and re-opens the last active script; teardown flushes
// pending edits and, in desktop mode, runs the shutdown coordinator (bounded by 5000 ms).

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "workspace/shutdown_coordinator.h"

namespace penlore::common {
class KeyValueStore;
}
namespace penlore::store {
class DatabaseProvider;
}

namespace penlore::workspace {

class App;
class ScriptSession;

struct AppOptions {
  std::filesystem::path dataDirectory;
  std::filesystem::path configDirectory;
  bool desktopMode = true;
  std::string version = "1.0.9";
};

class AppInitializer {
 public:
  AppInitializer(App& app, AppOptions options);
  ~AppInitializer();
  AppInitializer(const AppInitializer&) = delete;
  AppInitializer& operator=(const AppInitializer&) = delete;

  // The start-up sequence; a second call does nothing.
  void start();
  // Teardown: flushes pending edits; in desktop mode runs the graceful shutdown. done runs once
  // everything has finished (or the time limit passed).
  void teardown(std::function<void()> done);

  bool started() const { return started_; }
  const AppOptions& options() const { return options_; }
  App& app() { return app_; }
  ShutdownCoordinator& shutdownCoordinator() { return shutdown_; }
  store::DatabaseProvider& database() { return *database_; }
  // The open script and its editor; null until the database is open.
  ScriptSession* session() { return session_.get(); }

 private:
  bool startServices();
  void onUserResolved();

  App& app_;
  AppOptions options_;
  ShutdownCoordinator shutdown_;
  std::unique_ptr<common::KeyValueStore> keyValues_;
  std::unique_ptr<store::DatabaseProvider> database_;
  std::unique_ptr<ScriptSession> session_;
  bool started_ = false;
  bool tornDown_ = false;
};

}  // namespace penlore::workspace
