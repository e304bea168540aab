#include "workspace/commands.h"

#include <nlohmann/json.hpp>

#include "workspace/app.h"
#include "workspace/initializer.h"

namespace penlore::workspace {

void registerCommands(App& app, AppInitializer& initializer) {
  app.registerCommand("app.info", "Product name, version and mode",
                      [&initializer](const Json&, common::Completion<Json> done) {
                        done(Json{{"name", "Penlore"},
                                  {"version", initializer.options().version},
                                  {"mode", initializer.options().desktopMode ? "desktop" : "web"}});
                      });
}

}  // namespace penlore::workspace
