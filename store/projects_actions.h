#pragma once
// The project tree's operations that write records: create, rename, delete, favourite, reorder
// and move projects and scripts. Each writes through ProjectRecords, then changes the tree
// (ProjectsStore) and the tree order. What lies above this room — the tree order and expanded
// nodes of the UI store, the open script, the trash — is reached through hooks.
//
// An operation that fails logs ("Error deleting project:", ...) and throws ProjectsError; the
// tree is left as it was. Names and titles are trimmed and checked (store/name_rules.h) before
// anything is written.

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace penlore::store {

class ProjectRecords;
class ProjectsStore;

struct ProjectsError : std::runtime_error {
  explicit ProjectsError(const std::string& message, std::string key = {})
      : std::runtime_error(message), key(std::move(key)) {}
  // The catalogue text the writer is shown ("modals.names.tooLong"), when there is one.
  std::string key;
};

struct ProjectsHooks {
  using Ids = std::vector<std::string>;
  // The tree order's changes (section "private" or "public").
  std::function<void(const std::string& section, const Ids& ids)> updateProjectOrder;
  std::function<void(const std::string& projectId, const Ids& ids)> updateScriptOrder;
  std::function<void(const std::string& projectId, const std::string& scriptId)> removeScriptFromOrder;
  // Tree nodes: expands a collapsed project; collapses projects' and scripts' nodes.
  std::function<void(const std::string& projectId)> expandProject;
  std::function<void(const Ids& projectIds, const Ids& scriptIds)> collapseNodes;
  // The open script: its id (none when none), closing it, opening one, its title.
  std::function<std::optional<std::string>()> activeScriptId;
  std::function<void()> closeActiveScript;
  std::function<void(const std::string& scriptId)> openScript;
  std::function<void(const std::string& title)> setActiveScriptTitle;
  // A script deleted while it was the one remembered for the next start: the preferences are
  // written at once.
  std::function<void(const std::string& scriptId)> forgetLastActiveScript;
  // Reloads the trash for the current user.
  std::function<void()> reloadTrash;
};

class ProjectsActions {
 public:
  ProjectsActions(ProjectsStore& projects, ProjectRecords& records, ProjectsHooks hooks);

  // Returns the new project's id.
  std::string createProject(const std::string& name, bool isPrivate, const std::string& userId);
  // Returns the new script's id; the script is opened.
  std::string createScript(const std::string& title, const std::string& projectId);
  // Returns whether the project went to the trash (it had script records) rather than being
  // deleted for good.
  bool deleteProject(const std::string& projectId, bool isPrivate);
  void deleteScript(const std::string& scriptId, const std::string& projectId);
  void renameProject(const std::string& id, const std::string& name, bool isPrivate, const std::string& userId);
  void renameScript(const std::string& id, const std::string& title, const std::string& projectId);
  // Returns the new flag.
  bool toggleScriptFavorite(const std::string& scriptId, const std::string& projectId);
  void reorderProject(const std::string& projectId, std::size_t newIndex, bool isPrivate);
  void moveProjectBetweenSections(const std::string& projectId, bool toPrivate, const std::string& userId);
  void reorderScript(const std::string& scriptId, const std::string& projectId, std::size_t newIndex);
  void moveScriptBetweenProjects(const std::string& scriptId, const std::string& fromProjectId,
                                 const std::string& toProjectId, std::size_t index);

 private:
  // The project's section (true: private), or none when the tree does not hold it.
  std::optional<bool> sectionOf(const std::string& projectId) const;
  // Records the section's projects, as the tree shows them, as its order.
  void recordSectionOrder(bool isPrivate);
  void replaceScripts(const std::string& projectId, bool isPrivate, const nlohmann::json& scripts);
  void closeIfOpen(const std::vector<std::string>& scriptIds);

  ProjectsStore& projects_;
  ProjectRecords& records_;
  ProjectsHooks hooks_;
};

}  // namespace penlore::store
