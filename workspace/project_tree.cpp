/*
 * Joins stores that do not call each other directly by giving them callbacks. The constructor
 * builds upwards: record service, records, the tree's actions and the trash store, then the list
 * views and the observer of the UI store. Tree operations reach the UI store and the session
 * through the hooks, while changes of order, view or expanded nodes come back through that
 * observer. The session and the UI store are only referenced and must outlive this object, since
 * the destructor still detaches from both.
 */
#include "workspace/project_tree.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "store/project_records.h"
#include "store/projects_actions.h"
#include "store/projects_loader.h"
#include "store/projects_store.h"
#include "store/database.h"
#include "store/record_service.h"
#include "store/script_store.h"
#include "store/trash_store.h"
#include "workspace/app.h"
#include "workspace/list_views.h"
#include "workspace/script_session.h"
#include "workspace/ui_store.h"

namespace penlore::workspace {

namespace {

// A field that does not hold an array counts as not listing the id. Callers use this before a
// toggle, which would otherwise flip a node already in the wanted state.
bool listed(const UIStore& ui, const char* field, const std::string& id) {
  const Json& list = ui.value(field);
  return list.is_array() && std::find(list.begin(), list.end(), Json(id)) != list.end();
}

}  // namespace

// records_ is built from *recordService_. This relies on the header declaring recordService_
// first, because members are initialised in declaration order.
ProjectTree::ProjectTree(App& app, store::Database& database, store::SyncQueue& queue, ScriptSession& session,
                         UIStore& ui)
    : app_(app),
      session_(session),
      ui_(ui),
      recordService_(std::make_unique<store::RecordService>(database, queue)),
      records_(std::make_unique<store::ProjectRecords>(*recordService_)) {
  // The hooks capture `this`, so the object must stay at its address; its deleted copy operations
  // ensure that.
  store::ProjectsHooks hooks;
  hooks.updateProjectOrder = [this](const std::string& section, const UIStore::Ids& ids) {
    ui_.updateProjectOrder(section, ids);
  };
  hooks.updateScriptOrder = [this](const std::string& projectId, const UIStore::Ids& ids) {
    ui_.updateScriptOrder(projectId, ids);
  };
  hooks.removeScriptFromOrder = [this](const std::string& projectId, const std::string& scriptId) {
    ui_.removeScriptFromOrder(projectId, scriptId);
  };
  hooks.expandProject = [this](const std::string& id) {
    // The UI store is only asked to toggle, so expanding a project that is already open would
    // close it.
    if (!listed(ui_, "openProjects", id)) ui_.toggleProject(id);
  };
  hooks.collapseNodes = [this](const UIStore::Ids& projectIds, const UIStore::Ids& scriptIds) {
    for (const auto& id : projectIds) {
      if (listed(ui_, "openProjects", id)) ui_.toggleProject(id);
    }
    using Toggle = void (UIStore::*)(const std::string&);
    // Pairs each list of expanded nodes with the method that toggles it. A script found in
    // openScripts and openScenes gets two toggles, and the other three lists are left alone.
    const std::pair<const char*, Toggle> scriptNodes[] = {
        {"openScripts", &UIStore::toggleScript},       {"openScenes", &UIStore::toggleScenes},
        {"openCharacters", &UIStore::toggleCharacters}, {"openLocations", &UIStore::toggleLocations},
        {"openProps", &UIStore::toggleProps}};
    for (const auto& id : scriptIds) {
      for (const auto& [field, toggle] : scriptNodes) {
        if (listed(ui_, field, id)) (ui_.*toggle)(id);
      }
    }
  };
  hooks.activeScriptId = [this]() { return session_.scripts().activeScriptId(); };
  hooks.closeActiveScript = [this] { closeActiveScript(); };
  hooks.openScript = [this](const std::string& id) { session_.openScript(id, [](common::Status) {}); };
  hooks.setActiveScriptTitle = [this](const std::string& title) {
    // A copy: the title is changed in it and the whole object handed back through setActiveScript,
    // so the change passes through the store's setter.
    Json active = session_.scripts().activeScript();
    if (!active.is_object()) return;
    active["title"] = title;
    session_.scripts().setActiveScript(active);
  };
  hooks.forgetLastActiveScript = [this](const std::string& id) {
    // Remembered as read with the preferences, or as written when the script was opened.
    bool remembered = ui_.lastActiveScriptId() == id;
    if (auto user = ui_.currentUserId(); user && !remembered) {
      // The stored row is read only when the UI store does not name the script; user "u1" has the
      // row "prefs-u1". A failed read or an absent row counts as not remembered.
      auto stored = recordService_->database().findById("user_preferences", "prefs-" + *user);
      remembered = stored.ok() && *stored && (**stored).value("activeScriptId", "") == id;
    }
    if (remembered) ui_.savePreferences();
  };
  hooks.reloadTrash = [this] { loadTrash(); };
  actions_ = std::make_unique<store::ProjectsActions>(session_.projects(), *records_, std::move(hooks));

  store::TrashStore::Hooks trashHooks;
  trashHooks.currentUserId = [this] { return session_.userId(); };
  trashHooks.anonymousUser = [this] { return session_.anonymous(); };
  trashHooks.reloadProjects = [this] { session_.loadProjects(); };
  trashHooks.activeScriptId = [this]() { return session_.scripts().activeScriptId(); };
  trashHooks.closeActiveScript = [this] { closeActiveScript(); };
  trash_ = std::make_unique<store::TrashStore>(*records_, std::move(trashHooks));

  trashObserver_ = trash_->observe([this](const store::Observable::Fields& fields) {
    app_.emit("store", Json{{"store", "TrashStore"}, {"changes", trash_->toJson(fields)}});
  });
  // The order comes with the preferences, which may be read after the tree: the tree follows it.
  session_.projects().setTreeOrderSource([this] { return ui_.getUIOrderObject(); });
  // The lists under a script are read while it is expanded or shown in a list view.
  session_.projects().setWantedChildrenSource([this] {
    // A script that is both expanded and viewed appears twice: s1 and s2 open with s2 viewed gives
    // s1, s2, s2.
    std::vector<std::string> wanted;
    for (const Json& id : ui_.value("openScripts")) {
      if (id.is_string()) wanted.push_back(id.get<std::string>());
    }
    if (const Json& viewed = ui_.value("entityViewerScriptId"); viewed.is_string()) wanted.push_back(viewed.get<std::string>());
    return wanted;
  });
  lists_ = std::make_unique<ListViews>(app_, session_.projects(), ui_);
  // Registered last, because the callback uses the trash store and the record service built above.
  orderObserver_ = ui_.observe([this](const store::Observable::Fields& fields) {
    auto changed = [&fields](const char* field) { return std::find(fields.begin(), fields.end(), field) != fields.end(); };
    if (changed("uiOrder")) session_.projects().applyTreeOrder();
    // The selection test avoids closing a preview that is not there each time the view changes.
    if (changed("currentView") && ui_.currentView() != "trash" && trash_->selectedTrashItemId()) trash_->closePreview();
    if (changed("openScripts") || changed("entityViewerScriptId")) {
      store::loadWantedScriptChildren(session_.projects(), *recordService_);
    }
  });
}

ProjectTree::~ProjectTree() {
  // The UI store and the session's project store live on after this object, so the observer and
  // both sources, which capture `this`, must be withdrawn before the members go.
  ui_.unobserve(orderObserver_);
  lists_.reset();
  session_.projects().setTreeOrderSource({});
  session_.projects().setWantedChildrenSource({});
  trash_->unobserve(trashObserver_);
}

void ProjectTree::loadTrash() { trash_->loadTrash(); }

void ProjectTree::openTrash() {
  trash_->loadTrash();
  ui_.navigateTo("trash");
}

void ProjectTree::openNewScriptDialog(const std::optional<std::string>& requestedProjectId) {
  const std::optional<std::string> open = session_.scripts().activeScriptId();
  ui_.openNewScriptDialog(newScriptProject(requestedProjectId, open, session_.projects().privateProjects(),
                                           session_.projects().publicProjects(), lists_->names()));
}

void ProjectTree::placeSampleProject() {
  // The sample is taken to be the last private project; with none, nothing is changed.
  const Json& tree = session_.projects().privateProjects();
  if (tree.empty() || !tree.back().is_object()) return;
  const Json& project = tree.back();
  const std::string projectId = project.value("id", "");
  Json scriptIds = Json::array();
  for (const Json& script : project.value("scripts", Json::array())) scriptIds.push_back(script.value("id", ""));
  // The order is edited as a copy and written back whole. An empty order with project p1 and
  // script s1 becomes {"privateProjects":["p1"],"scripts":{"p1":["s1"]}}.
  Json order = ui_.getUIOrderObject();
  Json& listedProjects = order["privateProjects"];
  // Keeps a second call from listing the project twice. A missing list starts as null, which has
  // no elements to search and turns into an array on push_back.
  if (std::find(listedProjects.begin(), listedProjects.end(), Json(projectId)) == listedProjects.end()) {
    listedProjects.push_back(projectId);
  }
  order["scripts"][projectId] = scriptIds;
  ui_.setUIOrder(order.dump());
  if (!listed(ui_, "openProjects", projectId)) ui_.toggleProject(projectId);
}

void ProjectTree::closeActiveScript() { session_.closeActiveScript(); }

}  // namespace penlore::workspace
