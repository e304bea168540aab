#include "workspace/initializer.h"

#include "common/key_value_store.h"
#include "common/log.h"
#include "common/paths.h"
#include "editor/text_to_document.h"
#include "store/database_provider.h"
#include "workspace/app.h"
#include "workspace/sample_screenplay.h"
#include "workspace/script_session.h"

namespace penlore::workspace {

AppInitializer::AppInitializer(App& app, AppOptions options)
    : app_(app),
      options_(std::move(options)),
      shutdown_(app.scheduler()),
      keyValues_(std::make_unique<common::KeyValueStore>(options_.configDirectory / common::keyValueStoreFile().filename())),
      database_(std::make_unique<store::DatabaseProvider>(options_.dataDirectory, app.scheduler())) {}

AppInitializer::~AppInitializer() {
  session_.reset();  // writes what is pending while the database is still there
}

void AppInitializer::start() {
  if (started_) return;
  started_ = true;
  if (startServices()) onUserResolved();
}

bool AppInitializer::startServices() {
  common::logInfo("[Init] Initializing App...");
  auto opened = database_->get();
  if (!opened) {
    common::logError("[Init] Error initializing App: " + opened.errorMessage());
    return false;
  }
  if (options_.desktopMode) {
    shutdown_.registerShutdownHandler([this](common::Completion<void> done) {
      if (session_) session_->flush();
      common::logInfo("[Shutdown] Closing database...");
      session_.reset();
      auto closed = database_->close();
      if (closed.ok()) {
        common::logInfo("[Shutdown] Database closed successfully");
      } else {
        common::logError("[Shutdown] Error closing database: " + closed.errorMessage());
      }
      done(closed);
    });
  }
  session_ = std::make_unique<ScriptSession>(app_, *opened.value(), *keyValues_);
  common::logInfo("[DB Service] Database service initialized");
  common::logInfo("[Init] App initialized successfully");
  return true;
}

void AppInitializer::onUserResolved() {
  session_->initializeUser();
  auto created = session_->runFirstTimeCheck(editor::textToDocument(kSampleScreenplayText));
  if (created.ok() && !created.value()) session_->restoreLastActiveScript();
}

void AppInitializer::teardown(std::function<void()> done) {
  if (tornDown_) {
    if (done) done();
    return;
  }
  tornDown_ = true;
  if (session_) session_->flush();
  if (!options_.desktopMode) {
    if (done) done();
    return;
  }
  shutdown_.performGracefulShutdown(std::move(done));
}

}  // namespace penlore::workspace
