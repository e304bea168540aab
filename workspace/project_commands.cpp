// The bridge methods of the project tree ("projects.<operation>") and of the trash
// ("trash.<operation>"), named after the stores' operations, with their parameters' names. What
// is created, renamed or moved belongs to the current user. Each operation that reports to the
// writer sends its toast (catalogue keys under toasts.projects and toasts.trash) as a "toast"
// event; a failure also answers the request with an error whose code is the toast's key.

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "store/name_rules.h"
#include "store/project_records.h"
#include "store/projects_actions.h"
#include "store/projects_store.h"
#include "store/trash_store.h"
#include "store/tree_drop.h"
#include "workspace/app.h"
#include "workspace/command_params.h"
#include "workspace/commands.h"
#include "workspace/initializer.h"
#include "workspace/project_tree.h"
#include "workspace/script_session.h"

namespace penlore::workspace {

namespace {

using namespace params;

// A failure the writer is told of: the toast's catalogue key.
struct ToastedFailure : std::runtime_error {
  // The message becomes the text of the error answer; the key serves twice, as the title of the
  // toast and as the code of that error.
  ToastedFailure(const std::string& key, const std::string& message) : std::runtime_error(message), key(key) {}
  std::string key;
};

// A toast title is a list of catalogue entries, here with a single one:
// "toasts.trash.trashEmptied" becomes [{"key":"toasts.trash.trashEmptied"}].
Json message(const std::string& key) { return Json::array({Json{{"key", key}}}); }

// The toasts an operation sends to the writer.
struct Toasts {
  // The type is "success" or "error" in this code. The event goes through the initializer and is
  // independent of the answer to the request, so an operation can send a toast and still return
  // its own result.
  void send(const char* type, const std::string& key) const {
    initializer.showToast(Json{{"type", type}, {"title", message(key)}});
  }
  void success(const std::string& key) const { send("success", key); }
  AppInitializer& initializer;
};

// Adapts operations that return a value or throw into bridge commands that answer through a
// completion. An operation therefore never sees the completion, and the choice of error code for
// each kind of exception is made in one place.
class Commands {
 public:
  Commands(App& app, AppInitializer& initializer) : app_(app), initializer_(initializer) {}

  using Operation = std::function<Json(ProjectTree&, const Json& params, Toasts& toasts)>;

  // Registers `run` under `method`. On each call the wrapper fetches the tree, runs the operation
  // synchronously and answers with what it returned; an exception becomes an error answer instead.
  // Operations that must answer later do not fit this scheme, because the completion is called as
  // soon as `run` returns.
  void add(const std::string& method, std::string summary, Operation run) {
    // A local reference lets the handler capture the initializer without capturing `this`. The
    // Commands object is a local of registerProjectAndTrashCommands and is gone by the time a
    // command is called.
    AppInitializer& initializer = initializer_;
    app_.registerCommand(method, std::move(summary),
                         [&initializer, run = std::move(run)](const Json& params, common::Completion<Json> done) {
                           // Looked up on each call and not at registration, so the commands can
                           // be registered while no tree exists; until there is one they answer
                           // with the failure below.
                           ProjectTree* tree = initializer.projectTree();
                           if (!tree) return done(common::Result<Json>::failure("The database is not open"));
                           Toasts toasts{initializer};
                           try {
                             done(run(*tree, params, toasts));
                           } catch (const BadParams& bad) {
                             // Missing or unusable parameters are the caller's mistake, so they
                             // get a code of their own and no toast.
                             done(common::Result<Json>::failure(bad.what(), "bad_params"));
                           } catch (const store::ProjectsError& refused) {
                             // A name the rules refuse: the dialog shows the catalogue text.
                             if (refused.key.empty()) return done(common::Result<Json>::failure(refused.what()));
                             // The answer has the fixed code "invalid_name" and carries the
                             // catalogue key beside it. A refusal without a key was already
                             // answered above with its message alone.
                             done(common::Result<Json>(common::Error{refused.what(), "invalid_name", refused.key}));
                           } catch (const ToastedFailure& failed) {
                             // This handler has to stand before the one for std::exception:
                             // ToastedFailure derives from it through std::runtime_error, and
                             // would otherwise be answered without its toast and its code.
                             toasts.send("error", failed.key);
                             done(common::Result<Json>::failure(failed.what(), failed.key));
                           } catch (const std::exception& failed) {
                             // Everything else derived from std::exception ends here, with its
                             // message and no code, so that such a failure still answers the
                             // request.
                             done(common::Result<Json>::failure(failed.what()));
                           }
                         });
  }

 private:
  App& app_;
  AppInitializer& initializer_;
};

// Runs a store action that throws on failure, turning its failure into the toast `key`.
template <typename Fn>
auto toastOnFailure(const std::string& key, Fn fn) {
  // Only ProjectsError is converted. A BadParams thrown while `fn` reads its parameters passes
  // through and is answered as "bad_params" without a toast. A converted error loses any key of
  // its own: the answer then carries the toast's key and not "invalid_name".
  try {
    // The return type is deduced from `fn`, so the same template serves deleteProject, which
    // yields a bool, and deleteScript, whose lambda yields nothing.
    return fn();
  } catch (const store::ProjectsError& error) {
    throw ToastedFailure(key, error.what());
  }
}

// A record operation's failure as the toast `key`.
void toastOnFailure(const std::string& key, const common::Status& status) {
  // The operation has already run when this is called, since its status is the argument. Throwing
  // here skips the success toast that follows in the callers.
  if (!status.ok()) throw ToastedFailure(key, status.errorMessage());
}

store::TreeSections sectionsOf(const store::ProjectsStore& projects) {
  return {projects.privateProjects(), projects.publicProjects()};
}

// Reads the "position" parameter. An unknown name throws BadParams, which the command wrapper
// answers as "bad_params"; as moveTreeNode calls this first, the tree is untouched then.
store::DropPosition dropPosition(const Json& p) {
  const auto position = store::dropPositionNamed(text(p, "position"));
  if (!position) throw BadParams("position must be \"before\", \"after\" or \"on\"");
  return *position;
}

// Where a moved node now is: its list's parent (a project; none for a project), its index and
// the list's length.
Json movedAnswer(const store::ProjectsStore& projects, const store::TreeMove& move) {
  // Must be called after the move was applied, because the counts below are read from the store as
  // it is now. A project moved to index 2 in a section of three answers index 2, a null parentId
  // and count 3.
  Json answer = {{"moved", true}, {"move", store::treeMoveName(move.kind)}, {"index", move.index}};
  if (move.kind == store::TreeMove::Kind::ReorderProject) {
    answer["parentId"] = nullptr;
    // A project has no parent node, so the length counted is that of the section named by the
    // move.
    answer["count"] = (move.isPrivate ? projects.privateProjects() : projects.publicProjects()).size();
    return answer;
  }
  // A reordered script stays in projectId, while the other kinds that reach this line report the
  // project they lead to, toProjectId.
  const std::string parent = move.kind == store::TreeMove::Kind::ReorderScript ? move.projectId : move.toProjectId;
  answer["parentId"] = parent;
  // The move is not asked which section the parent lies in, so the lookup is tried with true and
  // then with false.
  Json project = projects.findProject(parent, true);
  if (project.is_null()) project = projects.findProject(parent, false);
  // A parent found by neither lookup gives 0. The test is needed because value() throws on a null
  // Json. A project without a "scripts" list also counts as 0.
  answer["count"] = project.is_null() ? 0 : project.value("scripts", Json::array()).size();
  return answer;
}

void registerProjectCommands(Commands& commands) {
  commands.add("projects.checkName", "Whether a project name or script title would be accepted (a dry run)",
               [](ProjectTree&, const Json& p, Toasts&) {
                 const store::NameCheck check = store::checkName(text(p, "name"), "Name");
                 // The two fields mirror each other: an accepted name answers
                 // {"valid":true,"key":null}, a refused one has valid false and the catalogue key
                 // of the reason. A refusal is thus a normal answer here and not an error.
                 return Json{{"valid", !check.errorKey}, {"key", check.errorKey ? Json(*check.errorKey) : Json(nullptr)}};
               });
  commands.add("projects.setActiveItemId", "Highlights a tree item", [](ProjectTree& tree, const Json& p, Toasts&) {
    tree.session().projects().setActiveItemId(textOrNone(p, "id"));
    return Json(nullptr);
  });
  commands.add("projects.createProject", "Creates a project of the current user", [](ProjectTree& tree, const Json& p, Toasts&) {
    // Deliberately outside toastOnFailure: a refused name has to reach the dialog as
    // "invalid_name" with its own key. The project is private unless the caller says otherwise.
    const std::string id =
        tree.actions().createProject(text(p, "name"), boolean(p, "isPrivate", true), tree.session().userId());
    return Json{{"id", id}};
  });
  commands.add("projects.createScript", "Creates a script in a project and opens it", [](ProjectTree& tree, const Json& p, Toasts&) {
    return Json{{"id", tree.actions().createScript(text(p, "title"), text(p, "projectId"))}};
  });
  commands.add("projects.deleteProject", "Moves a project to the trash, or deletes an empty one",
               [](ProjectTree& tree, const Json& p, Toasts& toasts) {
                 // The result tells which of the two outcomes happened, and both the toast and the
                 // answer follow it: true means the project is in the trash, false that it was
                 // deleted outright.
                 const bool toTrash = toastOnFailure("toasts.projects.failedToDeleteProject", [&] {
                   return tree.actions().deleteProject(text(p, "projectId"), boolean(p, "isPrivate"));
                 });
                 toasts.success(toTrash ? "toasts.projects.projectMovedToTrash" : "toasts.projects.projectDeleted");
                 return Json{{"movedToTrash", toTrash}};
               });
  commands.add("projects.deleteScript", "Moves a script to the trash", [](ProjectTree& tree, const Json& p, Toasts& toasts) {
    // Nothing after this runs on failure, so the writer gets either the error toast or the success
    // toast, not both.
    toastOnFailure("toasts.projects.failedToDeleteScript",
                   [&] { tree.actions().deleteScript(text(p, "scriptId"), text(p, "projectId")); });
    toasts.success("toasts.projects.scriptMovedToTrash");
    return Json(nullptr);
  });
  commands.add("projects.renameProject", "Renames a project", [](ProjectTree& tree, const Json& p, Toasts&) {
    // The current user is passed along because the renamed project is to belong to them. As with
    // creation, a refused name is answered with its key and sends no toast.
    tree.actions().renameProject(text(p, "id"), text(p, "name"), boolean(p, "isPrivate"), tree.session().userId());
    return Json(nullptr);
  });
  commands.add("projects.renameScript", "Renames a script", [](ProjectTree& tree, const Json& p, Toasts&) {
    tree.actions().renameScript(text(p, "id"), text(p, "title"), text(p, "projectId"));
    return Json(nullptr);
  });
  commands.add("projects.loadProjectsFromDB", "Reloads the project tree of the current user",
               [](ProjectTree& tree, const Json&, Toasts&) {
                 tree.session().loadProjects();
                 return Json(nullptr);
               });
  commands.add("projects.toggleScriptFavorite", "Marks or unmarks a script as favourite",
               [](ProjectTree& tree, const Json& p, Toasts&) {
                 const bool favorite = toastOnFailure("toasts.projects.failedToUpdateFavoriteStatus", [&] {
                   // The caller does not say which state it wants; the answer reports the one the
                   // toggle led to. There is no success toast.
                   return tree.actions().toggleScriptFavorite(text(p, "scriptId"), text(p, "projectId"));
                 });
                 return Json{{"isFavorite", favorite}};
               });
  commands.add("projects.getFavoriteScripts", "The favourite scripts in tree order", [](ProjectTree& tree, const Json&, Toasts&) {
    return tree.session().projects().getFavoriteScripts();
  });
  commands.add("projects.getAllProjects", "Every project of the tree, private first", [](ProjectTree& tree, const Json&, Toasts&) {
    return tree.session().projects().getAllProjects();
  });
  commands.add("projects.moveProjectBetweenSections", "Moves a project to the end of the other section",
               [](ProjectTree& tree, const Json& p, Toasts&) {
                 tree.actions().moveProjectBetweenSections(text(p, "projectId"), boolean(p, "toPrivate"),
                                                           tree.session().userId());
                 return Json(nullptr);
               });
  commands.add("projects.moveTreeNode", "Moves a tree node dropped before, after or on another",
               [](ProjectTree& tree, const Json& p, Toasts&) {
                 const store::DropPosition position = dropPosition(p);
                 // A reference to the live store, not a copy, so movedAnswer sees the lists as
                 // they are after applyTreeMove.
                 const store::ProjectsStore& projects = tree.session().projects();
                 const auto move = store::treeDropMove(sectionsOf(projects), text(p, "dragged"), text(p, "target"), position);
                 // A drop that amounts to no move is an ordinary answer, {"moved":false}, without
                 // the fields that describe a new place.
                 if (!move) return Json{{"moved", false}};
                 // If applying throws, the wrapper answers with the error and movedAnswer is not
                 // reached, so moved true is reported only for a completed move.
                 store::applyTreeMove(tree.actions(), *move);
                 return movedAnswer(projects, *move);
               });
  commands.add("projects.dropTargets", "The places where a dragged tree node can be dropped, in screen order",
               [](ProjectTree& tree, const Json& p, Toasts&) {
                 Json places = Json::array();
                 for (const store::DropPlace& place :
                      store::treeDropPlaces(sectionsOf(tree.session().projects()), text(p, "dragged"), boolean(p, "keyboard"))) {
                   // The fields are named like the parameters of projects.moveTreeNode, which
                   // takes a target and a position together with the dragged node.
                   places.push_back({{"target", place.target}, {"position", store::dropPositionName(place.position)}});
                 }
                 return places;
               });
}

void registerTrashCommands(Commands& commands) {
  commands.add("trash.loadTrash", "Reads the trash of the current user", [](ProjectTree& tree, const Json&, Toasts&) {
    tree.trash().loadTrash();
    return Json(nullptr);
  });
  commands.add("trash.restoreProject", "Restores a project with its scripts", [](ProjectTree& tree, const Json& p, Toasts& toasts) {
    // The failure case leaves by exception, so the success toast on the next line needs no test of
    // its own.
    toastOnFailure("toasts.trash.failedToRestoreProject", tree.trash().restoreProject(text(p, "projectId")));
    toasts.success("toasts.trash.projectRestored");
    return Json(nullptr);
  });
  commands.add("trash.restoreScript", "Restores a script (and its project when needed)",
               [](ProjectTree& tree, const Json& p, Toasts& toasts) {
                 // This result carries a value besides its status, so it is checked by hand and
                 // not through toastOnFailure.
                 auto restored = tree.trash().restoreScript(text(p, "scriptId"));
                 if (!restored) throw ToastedFailure("toasts.trash.failedToRestoreScript", restored.errorMessage());
                 Json result = {{"success", true}};
                 const char* key = "toasts.trash.scriptRestored";
                 // The script's project came back with it. With only this id set to "p1", the
                 // answer is {"success":true,"restoredProjectId":"p1"} and the toast speaks of
                 // script and project.
                 if (restored->restoredProjectId) {
                   result["restoredProjectId"] = *restored->restoredProjectId;
                   key = "toasts.trash.scriptAndProjectRestored";
                 }
                 // Tested last, so its toast wins if both ids are set, while the answer would then
                 // carry both. With neither set, the plain scriptRestored toast remains.
                 if (restored->recreatedProjectId) {
                   result["recreatedProjectId"] = *restored->recreatedProjectId;
                   key = "toasts.trash.scriptRestoredProjectRecreated";
                 }
                 toasts.success(key);
                 return result;
               });
  commands.add("trash.permanentlyDeleteProject", "Deletes a trashed project and its scripts for good",
               [](ProjectTree& tree, const Json& p, Toasts& toasts) {
                 toastOnFailure("toasts.trash.failedToDeleteProject",
                                tree.trash().permanentlyDeleteProject(text(p, "projectId")));
                 toasts.success("toasts.trash.projectPermanentlyDeleted");
                 return Json(nullptr);
               });
  commands.add("trash.permanentlyDeleteScript", "Deletes a trashed script for good",
               [](ProjectTree& tree, const Json& p, Toasts& toasts) {
                 toastOnFailure("toasts.trash.failedToDeleteScript",
                                tree.trash().permanentlyDeleteScript(text(p, "scriptId")));
                 toasts.success("toasts.trash.scriptPermanentlyDeleted");
                 return Json(nullptr);
               });
  commands.add("trash.emptyTrash", "Deletes everything in the trash for good", [](ProjectTree& tree, const Json&, Toasts& toasts) {
    // One status covers the whole trash, so there is a single toast however many entries were
    // deleted.
    toastOnFailure("toasts.trash.failedToEmptyTrash", tree.trash().emptyTrash());
    toasts.success("toasts.trash.trashEmptied");
    return Json(nullptr);
  });
  commands.add("trash.open", "Shows the Trash view with the trash read again", [](ProjectTree& tree, const Json&, Toasts&) {
    tree.openTrash();
    return Json(nullptr);
  });
  commands.add("trash.openPreview", "Chooses a trashed script and shows its read-only preview",
               [](ProjectTree& tree, const Json& p, Toasts&) {
                 // The outcome of previewScript is passed on as "loaded", and no toast is sent for
                 // it.
                 return Json{{"loaded", tree.trash().previewScript(text(p, "id"))}};
               });
}

}  // namespace

// The first two groups go through the Commands adapter, which is needed only during registration;
// the script opening commands register themselves with the app directly. The handlers keep a
// reference to `initializer`, so it must outlive every later call of a command.
void registerProjectAndTrashCommands(App& app, AppInitializer& initializer) {
  Commands commands(app, initializer);
  registerProjectCommands(commands);
  registerTrashCommands(commands);
  registerScriptOpeningCommands(app, initializer);
}

}  // namespace penlore::workspace
