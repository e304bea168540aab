// The statistics dialog's method: the open script's figures, kept up to date while it is open.
#include <nlohmann/json.hpp>

#include "workspace/app.h"
#include "workspace/command_params.h"
#include "workspace/commands.h"
#include "workspace/initializer.h"
#include "workspace/script_session.h"
#include "workspace/statistics_feed.h"

namespace penlore::workspace {

void registerStatisticsCommands(App& app, AppInitializer& initializer) {
  app.registerCommand(
      "statistics.watch",
      "The statistics dialog opens ({watching: true}: answers the open script's figures, then sends "
      "\"statistics\" events when they change) or closes ({watching: false})",
      [&initializer](const Json& params, common::Completion<Json> done) {
        ScriptSession* session = initializer.session();
        if (!session) return done(common::Result<Json>::failure("The database is not open"));
        done(session->statistics().watch(params::boolean(params, "watching")));
      });
}

}  // namespace penlore::workspace
