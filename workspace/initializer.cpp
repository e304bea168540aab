/*
 * Builds the workspace's services in dependency order and connects them through hooks, several of
 * which test a member for null because they can run before it is built or after it is released.
 * The constructor makes what needs no open database; start() opens the database, builds the rest
 * on it and finally has the user store settle the user, whose changes drive the loading of
 * projects, preferences and trash. Release goes the other way, from the dependents down to the
 * sync queue, and is shared by the destructor and the desktop shutdown handler.
 */
#include "workspace/initializer.h"

#include <nlohmann/json.hpp>

#include "account/auth_service.h"
#include "account/user_store.h"
#include "common/key_value_store.h"
#include "common/log.h"
#include "common/paths.h"
#include "editor/text_to_document.h"
#include "store/database_provider.h"
#include "store/record_service.h"
#include "store/sync_queue.h"
#include "store/trash_store.h"
#include "sync/sync_engine.h"
#include "workspace/app.h"
#include "workspace/assistant_session.h"
#include "workspace/cloud_services.h"
#include "workspace/list_views.h"
#include "workspace/locale_settings.h"
#include "workspace/project_tree.h"
#include "workspace/scene_sidebar.h"
#include "workspace/sample_screenplay.h"
#include "workspace/script_session.h"
#include "workspace/shortcut_availability.h"
#include "workspace/shortcuts_store.h"
#include "workspace/store_events.h"
#include "workspace/sync_status_feed.h"
#include "workspace/theme_settings.h"
#include "workspace/ui_store.h"
#include "workspace/user_change.h"
#include "workspace/window_title.h"

namespace penlore::workspace {

// Members are initialised in the header's order, so options_ is filled before its paths are read.
// The initialisers after it must use options_, because options has been moved from.
AppInitializer::AppInitializer(App& app, AppOptions options)
    : app_(app),
      options_(std::move(options)),
      shutdown_(app.scheduler()),
      keyValues_(std::make_unique<common::KeyValueStore>(options_.configDirectory / common::keyValueStoreFile().filename())),
      database_(std::make_unique<store::DatabaseProvider>(options_.dataDirectory, app.scheduler())),
      locale_(std::make_unique<LocaleSettings>(keyValues_.get())),
      theme_(std::make_unique<ThemeSettings>(keyValues_.get())) {
  ShortcutsStore::Hooks hooks;
  // Every change of a binding is written with the rest of the preferences.
  hooks.savePreferences = [this] {
    // The shortcuts exist from construction on, but ui_ only from startUIStore() until the
    // release; a binding changed outside that span is not saved here.
    if (ui_) ui_->savePreferences();
  };
  shortcuts_ = std::make_unique<ShortcutsStore>(detectPlatform(options_.desktopMode), std::move(hooks));
  forwardStore(app_, *shortcuts_, "ShortcutsStore",
               [store = shortcuts_.get()](const auto& fields) { return store->toJson(fields); });
}

AppInitializer::~AppInitializer() { releaseDatabaseUsers(); }

// The queue goes last because the session, the UI records and the cloud services were built on it;
// the assistant and the project tree go before the session they refer to. A second call finds null
// pointers and does nothing, as when the destructor follows a desktop shutdown.
void AppInitializer::releaseDatabaseUsers() {
  if (session_) session_->flush();  // writes what is pending while the database is still there
  if (ui_) ui_->flushUIOrder();
  assistant_.reset();
  procedure_.reset();
  shortcutAvailability_.reset();
  windowTitle_.reset();
  projectTree_.reset();
  sceneSidebar_.reset();
  // The observer is removed by its id while the store still exists; the user store's is treated
  // the same way below.
  if (ui_) ui_->unobserve(uiForward_);
  ui_.reset();
  uiRecords_.reset();
  statusFeed_.reset();
  if (cloud_) {
    cloud_->users().unobserve(userForward_);
    cloud_.reset();
  }
  session_.reset();
  queue_.reset();
}

void AppInitializer::start() {
  if (started_) return;
  // Set before the attempt, so a database that failed to open is not tried again by another
  // start().
  started_ = true;
  if (startServices()) resolveUser();
}

bool AppInitializer::startServices() {
  common::logInfo("[Init] Initializing App...");
  auto opened = database_->get();
  if (!opened) {
    common::logError("[Init] Error initializing App: " + opened.errorMessage());
    return false;
  }
  // In web mode no handler is registered, and the release is left to the destructor.
  if (options_.desktopMode) {
    shutdown_.registerShutdownHandler([this](common::Completion<void> done) {
      if (session_) session_->flush();
      common::logInfo("[Shutdown] Closing database...");
      // Must come before close(): its flushes still write, and the objects it frees were built on
      // the open database.
      releaseDatabaseUsers();
      auto closed = database_->close();
      if (closed.ok()) {
        common::logInfo("[Shutdown] Database closed successfully");
      } else {
        common::logError("[Shutdown] Error closing database: " + closed.errorMessage());
      }
      // Called after a failed close too, so the coordinator always gets its answer.
      done(closed);
    });
  }
  store::Database& database = *opened.value();
  // The order from here on matters, since the constructors dereference what earlier lines made:
  // the session takes the queue, the project tree takes the session and the ui_ that
  // startUIStore() fills, and the assistant takes the cloud services.
  queue_ = std::make_unique<store::SyncQueue>(database, app_.scheduler(), keyValues_.get());
  session_ = std::make_unique<ScriptSession>(app_, database, *queue_);
  startUIStore(database);
  projectTree_ = std::make_unique<ProjectTree>(app_, database, *queue_, *session_, *ui_);
  sceneSidebar_ = std::make_unique<SceneSidebar>(app_, *session_, *ui_);
  // The key is looked up at each call, so a language changed later is picked up without telling
  // the lists.
  projectTree_->lists().setLanguageSource([this] { return keyValues_->get(kLanguageKey); });
  cloud_ = std::make_unique<CloudServices>(app_.scheduler(), *keyValues_, database, *queue_, options_.cloud);
  assistant_ = std::make_unique<AssistantSession>(app_, *this, *session_, *cloud_);
  common::logInfo("[DB Service] Database service initialized");
  forwardSyncEvents();
  shortcutAvailability_ = std::make_unique<GlobalActionAvailability>(*shortcuts_, cloud_->users(), session_->projects(),
                                                                     globalActionTargets(*this));
  // Started only after forwardSyncEvents() has registered its callbacks, so an early sync failure
  // or network change already has a listener.
  cloud_->start();
  common::logInfo("[Init] App initialized successfully");
  return true;
}

void AppInitializer::startUIStore(store::Database& database) {
  uiRecords_ = std::make_unique<store::RecordService>(database, *queue_);
  UIStore::Hooks hooks;
  hooks.activeScriptId = [this]() -> std::optional<std::string> {
    if (!session_ || session_->activeScriptId().empty()) return std::nullopt;
    return session_->activeScriptId();
  };
  hooks.clearActiveScript = [this] {
    if (session_) session_->closeActiveScript();
  };
  hooks.exportedShortcuts = [this]() -> std::optional<std::string> {
    // Until the bindings are loaded the answer is nullopt, which keeps the platform's defaults
    // from being exported as the user's own.
    if (!shortcuts_->isLoaded()) return std::nullopt;
    return shortcuts_->exportShortcuts();
  };
  hooks.initializeShortcuts = [this](const std::string& userId, const std::optional<std::string>& bindings) {
    shortcuts_->initializeShortcuts(userId, bindings);
  };
  ui_ = std::make_unique<UIStore>(app_.scheduler(), *uiRecords_, std::move(hooks));
  session_->usePreferences(ui_.get());
  uiForward_ = forwardStore(app_, *ui_, "UIStore", [ui = ui_.get()](const auto& fields) { return ui->toJson(fields); });
  windowTitle_ = std::make_unique<WindowTitleFeed>(app_, session_->scripts(), *ui_);
}

void AppInitializer::setSystemDark(std::optional<bool> dark) {
  if (theme_->setSystemDark(dark)) app_.emit("theme", theme_->toJson());
}

void AppInitializer::forwardSyncEvents() {
  sync::SyncEngine& engine = cloud_->engine();
  engine.onSyncFailed([this](const sync::SyncFailedEvent& failed) { showToast(sync::syncFailedToast(failed)); });
  engine.onNetworkChange([this](sync::NetworkChange change) {
    showToast(Json{{"type", change == sync::NetworkChange::Restored ? "success" : "warning"},
                   {"title", Json::array({{{"key", sync::networkChangeKey(change)}}})}});
  });
}

// Attaches whatever reacts to the user before the closing initializeUser(), so the first user
// already reaches the hooks, the front end and the status feed. Calling it earlier could lose that
// change for anything attached after it.
void AppInitializer::resolveUser() {
  account::UserStore& users = cloud_->users();
  account::AuthService& auth = cloud_->auth();
  // The load hooks call this first, so the session has the right user whichever of them runs
  // first; it may run several times with the same id. auth belongs to cloud_, which is released
  // after the procedure that holds these hooks.
  auto becomes = [this, &auth](const std::string& userId) {
    session_->setUser(userId, auth.isAnonymousUser(userId));
  };
  UserChangeHooks hooks = cloud_->userChangeHooks();
  hooks.loadProjects = [this, becomes](const std::string& userId, UserChangeHooks::Done done) {
    becomes(userId);
    session_->loadProjects();
    done();
  };
  hooks.firstTimeCheck = [this, becomes](const std::string& userId, UserChangeHooks::Done done) {
    becomes(userId);
    session_->runFirstTimeCheck(editor::textToDocument(kSampleScreenplayText),
                                [this, done](common::Result<bool> created) {
                                  // Only a successful true places the sample; done() runs on
                                  // failure and on false as well, so the procedure can go on.
                                  // projectTree_ is tested because the completion may come after
                                  // the release.
                                  if (created.ok() && created.value() && projectTree_) projectTree_->placeSampleProject();
                                  done();
                                });
  };
  hooks.loadPreferences = [this, becomes](const std::string& userId, UserChangeHooks::Done done) {
    becomes(userId);
    ui_->loadPreferencesFromDB(userId);
    done();
  };
  hooks.loadTrash = [this, becomes](const std::string& userId, UserChangeHooks::Done done) {
    becomes(userId);
    projectTree_->loadTrash();
    done();
  };
  hooks.keepLayoutFor = [this, becomes](const std::string& userId) {
    becomes(userId);
    ui_->keepLayoutFor(userId);
  };
  hooks.errorToast = [this](const std::string& key, const std::string&) {
    showToast(Json{{"type", "error"}, {"key", key}, {"title", Json::array({{{"key", key}}})}});
  };
  hooks.afterLoads = [this](const std::string&) { session_->restoreLastActiveScript(); };
  procedure_ = std::make_unique<UserChangeProcedure>(app_.scheduler(), cloud_->health(), std::move(hooks));
  userForward_ = forwardUserStore(app_, users);
  statusFeed_ = std::make_unique<SyncStatusFeed>(app_, cloud_->engine(), users);
  procedure_->follow(users);
  users.initializeUser();
}

void AppInitializer::showToast(Json toast) {
  // Ids count from 1 and replace one set by the caller. An early toast is both kept and emitted
  // under the same id, so the two copies can be recognised as one.
  toast["id"] = ++lastToastId_;
  if (!viewConnected_) earlyToasts_.push_back(toast);
  app_.emit("toast", toast);
}

Json AppInitializer::takeEarlyToasts() {
  // Nothing sets this back, so a later call gets an empty array and later toasts go out as events
  // only.
  viewConnected_ = true;
  Json toasts = Json::array();
  for (auto& toast : earlyToasts_) toasts.push_back(std::move(toast));
  earlyToasts_.clear();
  return toasts;
}

// Stores that are not there are left out rather than set to null: before the database opens, only
// ShortcutsStore and Window are present.
Json AppInitializer::storesJson() const {
  Json stores = Json::object();
  if (cloud_) stores["UserStore"] = cloud_->users().toJson(account::UserStore::allFields());
  if (session_) {
    stores["ScriptStore"] = session_->scriptStoreJson();
    stores["ProjectsStore"] = session_->projectsStoreJson();
  }
  if (ui_) stores["UIStore"] = ui_->toJson();
  stores["ShortcutsStore"] = shortcuts_->toJson();
  if (projectTree_) stores["TrashStore"] = projectTree_->trash().toJson();
  if (projectTree_) stores["ListsStore"] = projectTree_->lists().toJson();
  if (sceneSidebar_) stores["SceneSidebarStore"] = sceneSidebar_->toJson();
  if (assistant_) stores["AIStore"] = assistant_->toJson();
  stores["Window"] = Json{{"title", windowTitle_ ? windowTitle_->title() : windowTitle("script", std::nullopt)}};
  return stores;
}

void AppInitializer::teardown(std::function<void()> done) {
  // A second call does not wait for the first: its done runs at once, even while the first is
  // still settling.
  if (tornDown_) {
    if (done) done();
    return;
  }
  tornDown_ = true;
  statusFeed_.reset();
  if (cloud_) cloud_->stop();
  // Mutable because done is moved on to the coordinator in desktop mode. In web mode nothing is
  // released here; the services stay until the destructor.
  auto finish = [this, done = std::move(done)]() mutable {
    if (!options_.desktopMode) {
      if (done) done();
      return;
    }
    shutdown_.performGracefulShutdown(std::move(done));
  };
  // What the last edits derived (scenes, characters) is written before anything closes.
  if (session_) {
    session_->settle(std::move(finish));
  } else {
    finish();
  }
}

}  // namespace penlore::workspace
