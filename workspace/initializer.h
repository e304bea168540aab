#pragma once
// AppInitializer: brings the workspace up and takes it down. Start-up opens the local database,
// registers the desktop shutdown handler that closes it, starts the sync engine and the
// connection checks, and resolves who the user is; from then on the user-change procedure
// follows the user store (first user, sign-in, account switch, sign-out): it loads the user's
// projects, preferences (into the UI store) and trash, creates the sample project for a
// first-time anonymous user, runs the full sync of a signed-in user and re-opens the last active
// script. Teardown flushes pending edits, stops the
// sync engine and the checks and, in desktop mode, runs the shutdown coordinator (bounded by
// 5000 ms).

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workspace/cloud_services.h"
#include "workspace/shutdown_coordinator.h"

namespace penlore::common {
class KeyValueStore;
}
namespace penlore::store {
class Database;
class DatabaseProvider;
class RecordService;
class SyncQueue;
}  // namespace penlore::store

namespace penlore::workspace {

class App;
class AssistantSession;
class LocaleSettings;
class ProjectTree;
class SceneSidebar;
class ScriptSession;
class ShortcutsStore;
class ThemeSettings;
class UIStore;
class WindowTitleFeed;
class GlobalActionAvailability;
class SyncStatusFeed;
class UserChangeProcedure;

struct AppOptions {
  std::filesystem::path dataDirectory;
  std::filesystem::path configDirectory;
  bool desktopMode = true;
  std::string version = "1.0.9";
  // The backend, the application's origin, the network notifications.
  CloudServicesOptions cloud;
};

class AppInitializer {
 public:
  AppInitializer(App& app, AppOptions options);
  ~AppInitializer();
  AppInitializer(const AppInitializer&) = delete;
  AppInitializer& operator=(const AppInitializer&) = delete;

  // The start-up sequence; a second call does nothing.
  void start();
  // Teardown: flushes pending edits, stops the sync engine and the connection checks; in
  // desktop mode runs the graceful shutdown. done runs once everything has finished (or the
  // time limit passed).
  void teardown(std::function<void()> done);

  bool started() const { return started_; }
  const AppOptions& options() const { return options_; }
  App& app() { return app_; }
  ShutdownCoordinator& shutdownCoordinator() { return shutdown_; }
  store::DatabaseProvider& database() { return *database_; }
  // The open script and its editor; null until the database is open.
  ScriptSession* session() { return session_.get(); }
  // The backend client, sync engine and account stores; null until the database is open.
  CloudServices* cloud() { return cloud_.get(); }
  UserChangeProcedure* userChange() { return procedure_.get(); }
  // The UI store, and the project tree's and trash's operations; null until the database is open.
  UIStore* ui() { return ui_.get(); }
  ProjectTree* projectTree() { return projectTree_.get(); }
  SceneSidebar* sceneSidebar() { return sceneSidebar_.get(); }
  // The writing assistant; null until the database is open.
  AssistantSession* assistant() { return assistant_.get(); }
  // The key bindings; there from the start (the defaults of the platform until the user's
  // preferences are read).
  ShortcutsStore& shortcuts() { return *shortcuts_; }
  // The per-machine language and theme.
  LocaleSettings& locale() { return *locale_; }
  ThemeSettings& theme() { return *theme_; }
  // The per-machine key/value storage (the last backup time among others).
  common::KeyValueStore& keyValues() { return *keyValues_; }
  // The desktop's dark preference (none in web mode); a change goes to every view as a "theme"
  // event.
  void setSystemDark(std::optional<bool> dark);

  // The values of every store the front end mirrors, for a view that has just connected.
  nlohmann::json storesJson() const;
  // Sends a toast to the front end ({type, title, description?, key?, durationMs?}; an id is
  // added). Toasts raised before the first view asked for the stores (a start-up sync that
  // failed before the page was there) are kept for it.
  void showToast(nlohmann::json toast);
  // The kept toasts, once: from now on a view is there to hear them.
  nlohmann::json takeEarlyToasts();

 private:
  bool startServices();
  void resolveUser();
  void forwardSyncEvents();
  void startUIStore(store::Database& database);
  // Everything that uses the database goes before the database closes.
  void releaseDatabaseUsers();

  App& app_;
  AppOptions options_;
  ShutdownCoordinator shutdown_;
  std::unique_ptr<common::KeyValueStore> keyValues_;
  std::unique_ptr<store::DatabaseProvider> database_;
  std::unique_ptr<store::SyncQueue> queue_;
  std::unique_ptr<ScriptSession> session_;
  std::unique_ptr<CloudServices> cloud_;
  std::unique_ptr<UserChangeProcedure> procedure_;
  std::unique_ptr<LocaleSettings> locale_;
  std::unique_ptr<ThemeSettings> theme_;
  std::unique_ptr<ShortcutsStore> shortcuts_;
  std::unique_ptr<store::RecordService> uiRecords_;
  std::unique_ptr<UIStore> ui_;
  std::unique_ptr<ProjectTree> projectTree_;
  std::unique_ptr<SceneSidebar> sceneSidebar_;
  std::unique_ptr<AssistantSession> assistant_;
  std::unique_ptr<WindowTitleFeed> windowTitle_;
  std::unique_ptr<GlobalActionAvailability> shortcutAvailability_;
  std::uint64_t uiForward_ = 0;
  std::unique_ptr<SyncStatusFeed> statusFeed_;
  std::uint64_t userForward_ = 0;
  std::vector<nlohmann::json> earlyToasts_;
  bool viewConnected_ = false;
  std::uint64_t lastToastId_ = 0;
  bool started_ = false;
  bool tornDown_ = false;
};

}  // namespace penlore::workspace
