#pragma once
// The project tree and the trash as the workspace runs them: the record operations, the tree's
// writing operations and the trash store, joined to what lies above the store room — the UI
// store's tree order and expanded nodes, the open script and the current user of the script
// session. The tree is sorted by the UI store's order whenever that order is read or changes.
// Trash store changes go to the front end as "store" events ({"store":"TrashStore",...}), and the
// lists the views draw as "ListsStore" events (list_views.h). Leaving the Trash view closes its
// preview.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace penlore::store {
class Database;
class ProjectRecords;
class ProjectsActions;
class RecordService;
class SyncQueue;
class TrashStore;
}  // namespace penlore::store

namespace penlore::workspace {

class App;
class ListViews;
class ScriptSession;
class UIStore;

class ProjectTree {
 public:
  ProjectTree(App& app, store::Database& database, store::SyncQueue& queue, ScriptSession& session, UIStore& ui);
  ~ProjectTree();
  ProjectTree(const ProjectTree&) = delete;
  ProjectTree& operator=(const ProjectTree&) = delete;

  store::ProjectRecords& records() { return *records_; }
  store::ProjectsActions& actions() { return *actions_; }
  store::TrashStore& trash() { return *trash_; }
  ScriptSession& session() { return session_; }
  ListViews& lists() { return *lists_; }

  // Reads the trash of the current user.
  void loadTrash();
  // The Trash view, with the trash read again.
  void openTrash();
  // The new-script dialog, with the project it offers first (list_views.h newScriptProject).
  void openNewScriptDialog(const std::optional<std::string>& requestedProjectId);
  // The first-time user's sample project (the tree's one project) placed in the tree order
  // with its one script, and expanded.
  void placeSampleProject();
  // Closes the open script: its edits written, the script store without an active script.
  void closeActiveScript();

 private:
  App& app_;
  ScriptSession& session_;
  UIStore& ui_;
  std::unique_ptr<store::RecordService> recordService_;
  std::unique_ptr<store::ProjectRecords> records_;
  std::unique_ptr<store::ProjectsActions> actions_;
  std::unique_ptr<store::TrashStore> trash_;
  std::unique_ptr<ListViews> lists_;
  std::uint64_t trashObserver_ = 0;
  std::uint64_t orderObserver_ = 0;
};

}  // namespace penlore::workspace
