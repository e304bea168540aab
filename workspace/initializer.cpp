#include "workspace/initializer.h"

#include "common/log.h"
#include "store/database_provider.h"
#include "workspace/app.h"

namespace penlore::workspace {

AppInitializer::AppInitializer(App& app, AppOptions options)
    : app_(app),
      options_(std::move(options)),
      shutdown_(app.scheduler()),
      database_(std::make_unique<store::DatabaseProvider>(options_.dataDirectory, app.scheduler())) {}

AppInitializer::~AppInitializer() = default;

void AppInitializer::start() {
  if (started_) return;
  started_ = true;
  startServices();
}

void AppInitializer::startServices() {
  common::logInfo("[Init] Initializing App...");
  auto opened = database_->get();
  if (!opened) {
    common::logError("[Init] Error initializing App: " + opened.errorMessage());
    return;
  }
  if (options_.desktopMode) {
    shutdown_.registerShutdownHandler([this](common::Completion<void> done) {
      common::logInfo("[Shutdown] Closing database...");
      auto closed = database_->close();
      if (closed.ok()) {
        common::logInfo("[Shutdown] Database closed successfully");
      } else {
        common::logError("[Shutdown] Error closing database: " + closed.errorMessage());
      }
      done(closed);
    });
  }
  common::logInfo("[DB Service] Database service initialized");
  common::logInfo("[Init] App initialized successfully");
}

void AppInitializer::teardown(std::function<void()> done) {
  if (tornDown_) {
    if (done) done();
    return;
  }
  tornDown_ = true;
  if (!options_.desktopMode) {
    if (done) done();
    return;
  }
  shutdown_.performGracefulShutdown(std::move(done));
}

}  // namespace penlore::workspace
