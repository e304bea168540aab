// The Version History panel's bridge methods: one per thing the writer does (take a snapshot,
// restore, rename or delete a version). Each reports its outcome as a toast.

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

#include "store/script_store.h"
#include "store/version_history.h"
#include "workspace/app.h"
#include "workspace/command_params.h"
#include "workspace/commands.h"
#include "workspace/initializer.h"
#include "workspace/script_session.h"

namespace penlore::workspace {

namespace {

using namespace params;

// Builds a one-part message: "toasts.history.versionDeleted" gives [{"key":
// "toasts.history.versionDeleted"}]. The array is explicit because the restore toast puts a text
// part after its key, so a title has the same shape in both cases.
Json keyMessage(const char* key) { return Json::array({Json{{"key", key}}}); }

void toast(AppInitializer& initializer, const char* type, Json title) {
  initializer.showToast(Json{{"type", type}, {"title", std::move(title)}});
}

using VersionCommand = std::function<void(AppInitializer&, ScriptSession&, const Json& params,
                                          common::Completion<Json> done)>;

// Wraps a command body with the checks they all share, so a body can rely on an open session. The
// registered lambda keeps a reference to the initializer, which must therefore outlive the
// command.
void registerVersionCommand(App& app, AppInitializer& initializer, const char* method, const char* summary,
                            VersionCommand run) {
  app.registerCommand(method, summary, [&initializer, run = std::move(run)](const Json& p, common::Completion<Json> done) {
    // Looked up on each call, not at registration, because the session may be null at one time and
    // present at another. A null one ends the call with a failure and no toast.
    ScriptSession* session = initializer.session();
    if (!session) return done(common::Result<Json>::failure("The database is not open"));
    try {
      // Passed by copy, not moved, because the handler below still needs it when the body throws.
      run(initializer, *session, p, done);
    } catch (const BadParams& bad) {
      // Covers only what is thrown before the body returns; a callback that runs later is outside
      // this try.
      done(common::Result<Json>::failure(bad.what(), "bad_params"));
    }
  });
}

// Linear search by id. An unknown id and a version without a title both give an empty string, so
// callers can't tell them apart.
std::string versionTitle(const store::ScriptStore& scripts, const std::string& id) {
  for (const Json& version : scripts.scriptVersions()) {
    if (version.value("id", "") == id) return version.value("title", "");
  }
  return {};
}

}  // namespace

void registerVersionCommands(App& app, AppInitializer& initializer) {
  registerVersionCommand(
      app, initializer, "versions.createSnapshot",
      "Takes a snapshot of the open script (a blank title gives the default one); answers its summary or null",
      [](AppInitializer& init, ScriptSession& session, const Json& p, common::Completion<Json> done) {
        std::optional<std::string> title = textOrNone(p, "title");
        store::VersionHistory& versions = session.versions();
        // Tested before the content, so a missing script gets its own message and not the one for
        // an empty script. Both refusals answer null as a successful result, not as a failure.
        if (!session.scripts().activeScriptId()) {
          toast(init, "error", keyMessage("toasts.history.noScriptSelected"));
          return done(Json(nullptr));
        }
        if (!versions.hasContent()) {
          toast(init, "error", keyMessage("toasts.history.cannotCreateSnapshotEmpty"));
          return done(Json(nullptr));
        }
        // The callback holds its own copy of done, so it doesn't depend on this call's locals
        // still existing.
        versions.createSnapshot(title, [&init, done](std::optional<Json> summary) {
          toast(init, summary ? "success" : "error",
                keyMessage(summary ? "toasts.history.snapshotCreated" : "toasts.history.failedCreateSnapshot"));
          done(summary ? *summary : Json(nullptr));
        });
      });
  registerVersionCommand(
      app, initializer, "versions.restore",
      "Restores a version into the open script, a snapshot of the current text taken first; answers whether it did",
      [](AppInitializer& init, ScriptSession& session, const Json& p, common::Completion<Json> done) {
        const std::string id = text(p, "versionId");
        // Read before the restore starts, so the toast's wording doesn't depend on what the
        // version list holds afterwards.
        const std::string title = versionTitle(session.scripts(), id);
        session.versions().restoreVersion(id, boolean(p, "createBackup", true), [&init, title, done](bool restored) {
          if (restored) {
            // The text part is the title plus a closing quote: Draft 2 becomes Draft 2".
            toast(init, "success",
                  Json::array({Json{{"key", "toasts.history.restoredTo"}}, Json{{"text", title + "\""}}}));
          } else {
            toast(init, "error", keyMessage("toasts.history.failedRestoreVersion"));
          }
          // A restore that didn't happen is a successful result holding false; callers must check
          // the value, not just the status.
          done(Json(restored));
        });
      });
  registerVersionCommand(app, initializer, "versions.rename", "Renames a version; answers whether it did",
                         [](AppInitializer& init, ScriptSession& session, const Json& p, common::Completion<Json> done) {
                           // Gives its outcome directly, without a callback, so the toast and the
                           // answer both follow within this call.
                           bool renamed = session.versions().renameVersion(text(p, "versionId"), text(p, "title"));
                           toast(init, renamed ? "success" : "error",
                                 keyMessage(renamed ? "toasts.history.versionRenamed"
                                                    : "toasts.history.failedRenameVersion"));
                           done(Json(renamed));
                         });
  registerVersionCommand(app, initializer, "versions.delete", "Deletes a version; answers whether it did",
                         [](AppInitializer& init, ScriptSession& session, const Json& p, common::Completion<Json> done) {
                           bool deleted = session.versions().deleteVersion(text(p, "versionId"));
                           toast(init, deleted ? "success" : "error",
                                 keyMessage(deleted ? "toasts.history.versionDeleted"
                                                    : "toasts.history.failedDeleteVersion"));
                           done(Json(deleted));
                         });
}

}  // namespace penlore::workspace
