// The search dialog's methods (search.*): the query as it is typed, closing, and opening a hit.
#include <nlohmann/json.hpp>

#include <memory>

#include "workspace/app.h"
#include "workspace/command_params.h"
#include "workspace/commands.h"
#include "workspace/search_dialog.h"

namespace penlore::workspace {

// Binds the search methods to one SearchDialog that the handlers share through a shared pointer,
// so it lives as long as any of them is held and the hits of a query are still there for a later
// open. Query and close complete before their handler returns, close with null. The ids that open
// accepts are those of the hits the last search left in the dialog.
void registerSearchCommands(App& app, AppInitializer& initializer) {
  auto dialog = std::make_shared<SearchDialog>(app, initializer);
  app.registerCommand(
      "search.query",
      "The search input changed: {run, status} at once (\"hint\", \"searching\" or \"idle\"); the hits follow "
      "300 ms after the last change as a \"search.results\" event with the same run",
      [dialog](const Json& params, common::Completion<Json> done) { done(dialog->query(params::text(params, "query"))); });
  app.registerCommand("search.close", "The search dialog closed: a waiting search is cancelled, the results forgotten",
                      [dialog](const Json&, common::Completion<Json> done) {
                        dialog->close();
                        done(Json(nullptr));
                      });
  app.registerCommand(
      "search.open",
      "Opens a hit of the last search ({resultId}): its script, the matched text selected; answers {type, key, "
      "selected?, inlineMarkId?} of the place to scroll to and flash, or null",
      [dialog](const Json& params, common::Completion<Json> done) {
        // The completion is handed on instead of called here, because the answer may have to wait
        // for another script to load.
        dialog->open(params::text(params, "resultId"), std::move(done));
      });
}

}  // namespace penlore::workspace
