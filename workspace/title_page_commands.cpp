// The title page's bridge methods: one per thing the writer does in its panel (change a field,
// collapse or expand it).

#include <nlohmann/json.hpp>

#include <functional>

#include "workspace/app.h"
#include "workspace/command_params.h"
#include "workspace/commands.h"
#include "workspace/initializer.h"
#include "workspace/script_session.h"
#include "workspace/title_page_editor.h"

namespace penlore::workspace {

namespace {

using namespace params;

using TitlePageOperation = std::function<common::Status(TitlePageEditor&, const Json& params)>;

// Wraps one editor operation as a bridge command: finds the open session, runs the operation on
// its title page and turns the outcome into one reply. The handler keeps a reference to the
// initializer, so the initializer must outlive the registered command.
void registerTitlePage(App& app, AppInitializer& initializer, const char* method,
                       const char* summary, TitlePageOperation run) {
  app.registerCommand(
      method, summary,
      [&initializer, run = std::move(run)](const Json& p, common::Completion<Json> done) {
        // Looked up on every call rather than at registration, since there may be no session yet;
        // the null check must come before titlePage() is reached.
        ScriptSession* session = initializer.session();
        if (!session) return done(common::Result<Json>::failure("The database is not open"));
        common::Status outcome = common::Status::success();
        // A BadParams thrown while the operation reads its parameters becomes a bad_params
        // failure; other exceptions pass through.
        try {
          outcome = run(session->titlePage(), p);
        } catch (const BadParams& bad) {
          return done(common::Result<Json>::failure(bad.what(), "bad_params"));
        }
        // A refusal from the editor keeps its own error, such as no_script; success answers null.
        if (!outcome.ok()) return done(common::Result<Json>(outcome.error()));
        done(Json(nullptr));
      });
}

}  // namespace

void registerTitlePageCommands(App& app, AppInitializer& initializer) {
  registerTitlePage(app, initializer, "titlePage.updateField",
                    "Changes one field of the open script's title page",
                    [](TitlePageEditor& page, const Json& p) {
                      return page.updateField(text(p, "field"), text(p, "value"));
                    });
  registerTitlePage(app, initializer, "titlePage.setCollapsed",
                    "Collapses or expands the title page panel",
                    [](TitlePageEditor& page, const Json& p) {
                      // setCollapsed returns nothing, so success is reported once the parameter
                      // has been read and passed on.
                      page.setCollapsed(boolean(p, "collapsed"));
                      return common::Status::success();
                    });
  registerTitlePage(app, initializer, "titlePage.toggleCollapsed",
                    "Collapses an expanded title page panel, expands a collapsed one",
                    [](TitlePageEditor& page, const Json&) {
                      page.toggleCollapsed();
                      return common::Status::success();
                    });
}

}  // namespace penlore::workspace
