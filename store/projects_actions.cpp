/*
 * Carries out the operations of the project tree and keeps three places in step: the saved
 * records, the store the views read, and the rest of the program, reached through hooks. An
 * operation checks its input against the store, writes the record, then updates the store and
 * calls the hooks last. A failed check or write is logged and thrown as ProjectsError before the
 * store changes, so the tree does not show what was not saved. Reordering writes no record: it
 * changes the store and passes the new order to a hook.
 */
#include "store/projects_actions.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "common/ids.h"
#include "common/log.h"
#include "store/project_records.h"
#include "store/projects_store.h"
#include "store/name_rules.h"
#include "store/record_fields.h"

namespace penlore::store {

using nlohmann::json;

namespace {

const char* sectionKey(bool isPrivate) { return isPrivate ? "private" : "public"; }

std::string idOf(const json& item) { return textField(item, "id"); }

// A template because it is given both JSON arrays from the store and vectors of records.
template <typename Items>
std::vector<std::string> idsOf(const Items& items) {
  std::vector<std::string> ids;
  for (const json& item : items) ids.push_back(idOf(item));
  return ids;
}

std::optional<std::size_t> indexOf(const json& items, const std::string& id) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (idOf(items[i]) == id) return i;
  }
  return std::nullopt;
}

// Moves the item at `from` to `to` (kept within the list).
void moveWithin(json& items, std::size_t from, std::size_t to) {
  // The copy must be taken before the erase, which shifts the later items down. The target counts
  // positions after the removal: moving item 0 of [a, b, c] to 2 gives [b, c, a], and a target of
  // 9 is cut to 2 with the same result.
  json item = items[from];
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(from));
  to = std::min(to, items.size());
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(to), std::move(item));
}

// Logs the failure with its context and throws the error the views show.
[[noreturn]] void fail(const std::string& logPrefix, const std::string& message, std::string key = {}) {
  common::logError(logPrefix + " " + message);
  throw ProjectsError(message, std::move(key));
}

// The trimmed name, or the refusal of a blank or too long one.
std::string checkedName(const std::string& logPrefix, const std::string& text, const char* what) {
  NameCheck check = checkName(text, what);
  if (check.errorKey) fail(logPrefix, check.error, *check.errorKey);
  // A member of a local is not moved on return by itself, so the move is spelled out.
  return std::move(check.name);
}

template <typename Hook, typename... Args>
void call(const Hook& hook, Args&&... args) {
  // A hook that was left unset is skipped, so callers need not test for it.
  if (hook) hook(std::forward<Args>(args)...);
}

}  // namespace

ProjectsActions::ProjectsActions(ProjectsStore& projects, ProjectRecords& records, ProjectsHooks hooks)
    : projects_(projects), records_(records), hooks_(std::move(hooks)) {}

// Looks in the private section first; no value means the project is in neither. Callers must test
// for that before they dereference the result.
std::optional<bool> ProjectsActions::sectionOf(const std::string& projectId) const {
  if (!projects_.findProject(projectId, true).is_null()) return true;
  if (!projects_.findProject(projectId, false).is_null()) return false;
  return std::nullopt;
}

void ProjectsActions::replaceScripts(const std::string& projectId, bool isPrivate, const json& scripts) {
  projects_.updateProject(projectId, json{{"scripts", scripts}}, isPrivate);
}

void ProjectsActions::recordSectionOrder(bool isPrivate) {
  // The whole section as shown, so that projects the order did not list yet keep their places
  // after a reload, instead of falling behind the one just added.
  call(hooks_.updateProjectOrder, sectionKey(isPrivate),
       idsOf(isPrivate ? projects_.privateProjects() : projects_.publicProjects()));
}

void ProjectsActions::closeIfOpen(const std::vector<std::string>& scriptIds) {
  const auto& active = projects_.activeItemId();
  // The selected tree item and the open script are tested separately, since they can differ: the
  // list may hold either, both or neither.
  std::optional<std::string> open = hooks_.activeScriptId ? hooks_.activeScriptId() : std::nullopt;
  auto listed = [&scriptIds](const std::optional<std::string>& id) {
    return id && std::find(scriptIds.begin(), scriptIds.end(), *id) != scriptIds.end();
  };
  if (listed(active)) projects_.setActiveItemId(std::nullopt);
  if (listed(open)) call(hooks_.closeActiveScript);
}

std::string ProjectsActions::createProject(const std::string& name, bool isPrivate, const std::string& userId) {
  // The name is checked before anything is written, so a refused one leaves no record behind.
  const std::string projectName = checkedName("Error creating project:", name, "Project name");
  const std::string id = common::randomRecordId("project");
  auto saved = records_.saveProject(json{{"id", id}, {"name", projectName}, {"isPrivate", isPrivate}, {"userId", userId}});
  if (!saved) fail("Error creating project:", saved.errorMessage());
  // The store entry carries no owner or section flag; the section is chosen by the second
  // argument.
  projects_.addProject(json{{"id", id}, {"name", projectName}, {"scripts", json::array()}}, isPrivate);
  recordSectionOrder(isPrivate);
  return id;
}

std::string ProjectsActions::createScript(const std::string& title, const std::string& projectId) {
  const std::optional<bool> section = sectionOf(projectId);
  // fail() does not return, so the section can be dereferenced from here on.
  if (!section) fail("Error creating script:", "Project not found");
  const std::string scriptTitle = checkedName("Error creating script:", title, "Script title");
  const std::string id = common::randomRecordId("script");
  auto saved = records_.saveScript(json{{"id", id}, {"title", scriptTitle}, {"projectId", projectId}});
  if (!saved) fail("Error creating script:", saved.errorMessage());
  // A copy of the list: the store sees the new script only once replaceScripts hands the list
  // back. The script goes last, and the same list then supplies the order passed to the hook.
  json scripts = projects_.findProject(projectId, *section).value("scripts", json::array());
  scripts.push_back(newScriptSummary(id, scriptTitle));
  replaceScripts(projectId, *section, scripts);
  call(hooks_.expandProject, projectId);
  call(hooks_.updateScriptOrder, projectId, idsOf(scripts));
  call(hooks_.openScript, id);
  return id;
}

bool ProjectsActions::deleteProject(const std::string& projectId, bool isPrivate) {
  // Script records already in the trash count too: the project goes to the trash with them.
  auto scripts = records_.loadScriptHeaders(projectId);
  // A failed read must stop here. Taken for an empty list, it would send the project down the
  // branch that deletes it for good.
  if (!scripts) fail("Error deleting project:", scripts.errorMessage());
  const std::vector<std::string> scriptIds = idsOf(*scripts);
  // Only a project without any script record is deleted for good. One whose single script is
  // already in the trash looks empty in the tree, yet has one id here and goes to the trash.
  const bool toTrash = !scriptIds.empty();
  if (toTrash && !records_.softDeleteProject(projectId).ok()) {
    fail("Error deleting project:", "Failed to soft delete project");
  }
  if (!toTrash && !records_.permanentlyDeleteProject(projectId).ok()) {
    fail("Error deleting project:", "Failed to permanently delete project");
  }
  projects_.removeProject(projectId, isPrivate);
  // closeIfOpen gets only script ids, so a selection on the project itself is cleared separately.
  if (projects_.activeItemId() == projectId) projects_.setActiveItemId(std::nullopt);
  closeIfOpen(scriptIds);
  call(hooks_.collapseNodes, std::vector<std::string>{projectId}, scriptIds);
  // The project keeps its place in the order, so that a restored project comes back there.
  if (toTrash) call(hooks_.reloadTrash);
  return toTrash;
}

void ProjectsActions::deleteScript(const std::string& scriptId, const std::string& projectId) {
  if (!records_.softDeleteScript(scriptId).ok()) fail("Error deleting script:", "Failed to soft delete script");
  // Both sections are tried, and a project found in neither is no error: the script record is in
  // the trash by now, and the hooks below must still run.
  for (bool isPrivate : {true, false}) {
    json project = projects_.findProject(projectId, isPrivate);
    if (project.is_null()) continue;
    json scripts = project.value("scripts", json::array());
    if (auto at = indexOf(scripts, scriptId)) {
      scripts.erase(scripts.begin() + static_cast<std::ptrdiff_t>(*at));
      replaceScripts(projectId, isPrivate, scripts);
    }
  }
  closeIfOpen({scriptId});
  call(hooks_.collapseNodes, std::vector<std::string>{}, std::vector<std::string>{scriptId});
  call(hooks_.removeScriptFromOrder, projectId, scriptId);
  call(hooks_.forgetLastActiveScript, scriptId);
  call(hooks_.reloadTrash);
}

void ProjectsActions::renameProject(const std::string& id, const std::string& name, bool isPrivate,
                                    const std::string& userId) {
  if (projects_.findProject(id, isPrivate).is_null()) fail("Error renaming project:", "Project not found");
  const std::string projectName = checkedName("Error renaming project:", name, "Project name");
  auto saved = records_.saveProject(json{{"id", id}, {"name", projectName}, {"isPrivate", isPrivate}, {"userId", userId}});
  if (!saved) fail("Error renaming project:", saved.errorMessage());
  projects_.updateProject(id, json{{"name", projectName}}, isPrivate);
}

void ProjectsActions::renameScript(const std::string& id, const std::string& title, const std::string& projectId) {
  const std::optional<bool> section = sectionOf(projectId);
  json scripts = section ? projects_.findProject(projectId, *section).value("scripts", json::array()) : json::array();
  // An unknown project gives an empty list, so it ends in the same refusal as an unknown script.
  // Past that refusal the section is known to be set.
  const std::optional<std::size_t> at = indexOf(scripts, id);
  if (!at) fail("Error renaming script:", "Script not found");
  const std::string scriptTitle = checkedName("Error renaming script:", title, "Script title");
  auto saved = records_.saveScript(json{{"id", id}, {"title", scriptTitle}, {"projectId", projectId}});
  if (!saved) fail("Error renaming script:", saved.errorMessage());
  scripts[*at]["title"] = scriptTitle;
  replaceScripts(projectId, *section, scripts);
  // With no script open the hook's empty optional does not equal any id, so the title is left
  // alone.
  if (hooks_.activeScriptId && hooks_.activeScriptId() == id) call(hooks_.setActiveScriptTitle, scriptTitle);
}

bool ProjectsActions::toggleScriptFavorite(const std::string& scriptId, const std::string& projectId) {
  const std::optional<bool> section = sectionOf(projectId);
  json scripts = section ? projects_.findProject(projectId, *section).value("scripts", json::array()) : json::array();
  const std::optional<std::size_t> at = indexOf(scripts, scriptId);
  if (!at) fail("Error toggling script favorite:", "Script not found");
  // A summary without the flag counts as not favourite, so its first toggle gives true.
  const bool favorite = !scripts[*at].value("isFavorite", false);
  if (!records_.toggleFavorite(scriptId, favorite).ok()) {
    fail("Error toggling script favorite:", "Failed to update favorite status");
  }
  scripts[*at]["isFavorite"] = favorite;
  replaceScripts(projectId, *section, scripts);
  return favorite;
}

void ProjectsActions::reorderProject(const std::string& projectId, std::size_t newIndex, bool isPrivate) {
  json section = isPrivate ? projects_.privateProjects() : projects_.publicProjects();
  const std::optional<std::size_t> at = indexOf(section, projectId);
  // The index is clamped before the comparison: with three projects, moving the last one to 9
  // means position 2, where it already is, so neither the store nor the order is touched.
  if (!at || section.empty() || *at == std::min(newIndex, section.size() - 1)) return;
  moveWithin(section, *at, newIndex);
  if (isPrivate) {
    projects_.setPrivateProjects(section);
  } else {
    projects_.setPublicProjects(section);
  }
  recordSectionOrder(isPrivate);
}

void ProjectsActions::moveProjectBetweenSections(const std::string& projectId, bool toPrivate,
                                                 const std::string& userId) {
  const std::optional<bool> section = sectionOf(projectId);
  if (!section) fail("Error moving project:", "Project not found");
  // Already in the wanted section: nothing is saved and the order stays.
  if (*section == toPrivate) return;
  // Copied before the removal below, because the copy carries the scripts into the other section.
  json project = projects_.findProject(projectId, *section);
  auto saved = records_.saveProject(
      json{{"id", projectId}, {"name", project.value("name", "")}, {"isPrivate", toPrivate}, {"userId", userId}});
  if (!saved) fail("Error moving project:", saved.errorMessage());
  projects_.removeProject(projectId, *section);
  projects_.addProject(project, toPrivate);
  // The project's script order stays as it is.
  recordSectionOrder(*section);
  // Both orders are recorded, as one section lost the project and the other gained it.
  recordSectionOrder(toPrivate);
}

void ProjectsActions::reorderScript(const std::string& scriptId, const std::string& projectId, std::size_t newIndex) {
  const std::optional<bool> section = sectionOf(projectId);
  // Unlike the other script operations, an unknown project or script is ignored here without an
  // error.
  if (!section) return;
  json scripts = projects_.findProject(projectId, *section).value("scripts", json::array());
  const std::optional<std::size_t> at = indexOf(scripts, scriptId);
  // A script that was found proves the list is not empty, so size() - 1 cannot wrap around.
  if (!at || *at == std::min(newIndex, scripts.size() - 1)) return;
  moveWithin(scripts, *at, newIndex);
  replaceScripts(projectId, *section, scripts);
  call(hooks_.updateScriptOrder, projectId, idsOf(scripts));
}

void ProjectsActions::moveScriptBetweenProjects(const std::string& scriptId, const std::string& fromProjectId,
                                                const std::string& toProjectId, std::size_t index) {
  const std::optional<bool> fromSection = sectionOf(fromProjectId);
  const std::optional<bool> toSection = sectionOf(toProjectId);
  if (!fromSection || !toSection) fail("Error moving script:", "Project not found");
  json fromScripts = projects_.findProject(fromProjectId, *fromSection).value("scripts", json::array());
  const std::optional<std::size_t> at = indexOf(fromScripts, scriptId);
  if (!at) fail("Error moving script:", "Script not found");
  // Comes after the checks, so an unknown script is still refused here, where reorderScript would
  // return silently. Within one project no record needs saving.
  if (fromProjectId == toProjectId) return reorderScript(scriptId, fromProjectId, index);
  auto saved = records_.saveScript(json{{"id", scriptId}, {"projectId", toProjectId}});
  if (!saved) fail("Error moving script:", saved.errorMessage());
  // Copied before the erase, since the whole summary moves to the other list.
  json script = fromScripts[*at];
  fromScripts.erase(fromScripts.begin() + static_cast<std::ptrdiff_t>(*at));
  json toScripts = projects_.findProject(toProjectId, *toSection).value("scripts", json::array());
  // An index past the end appends: 9 in a list of two becomes 2.
  toScripts.insert(toScripts.begin() + static_cast<std::ptrdiff_t>(std::min(index, toScripts.size())), script);
  // The source list is replaced first, so between the two updates the store shows the script in
  // neither project rather than in both.
  replaceScripts(fromProjectId, *fromSection, fromScripts);
  replaceScripts(toProjectId, *toSection, toScripts);
  call(hooks_.updateScriptOrder, fromProjectId, idsOf(fromScripts));
  call(hooks_.updateScriptOrder, toProjectId, idsOf(toScripts));
}

}  // namespace penlore::store
