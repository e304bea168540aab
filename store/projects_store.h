#pragma once
// The project tree: project summaries of the Private and Public sections, each holding script
// summaries (id, title, isFavorite and the counts sceneCount, characterCount, locationCount,
// propCount), the highlighted tree item, and the lists under the scripts whose children are
// shown (`scriptChildren`: script id -> {scenes, characters, locations, props}). A large
// workspace holds hundreds of thousands of scenes, so the lists are read only for the scripts
// that show them (the wanted ones: expanded in the tree, or in a list view). These are its in-memory operations; loading the tree from the records is
// projects_loader.h, and the operations that write records are ProjectsActions. The tree order
// lives with the user's preferences, above this room: it is read through a source the workspace
// sets.

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/observable.h"

namespace penlore::store {

// The summary of a script without records under it.
nlohmann::json newScriptSummary(const std::string& id, const std::string& title, bool isFavorite = false);

// The four lists under a script, each with the count its summary keeps.
struct ChildList {
  const char* list;   // "scenes", "characters", "locations", "props"
  const char* count;  // "sceneCount", ...
};
extern const ChildList kChildLists[4];

class ProjectsStore : public Observable {
 public:
  ProjectsStore();
  ~ProjectsStore();
  ProjectsStore(const ProjectsStore&) = delete;
  ProjectsStore& operator=(const ProjectsStore&) = delete;

  const nlohmann::json& privateProjects() const;  // array of project summaries
  const nlohmann::json& publicProjects() const;
  const std::optional<std::string>& activeItemId() const;
  bool isLoadingProjects() const;

  void setPrivateProjects(nlohmann::json projects);
  void setPublicProjects(nlohmann::json projects);
  void setActiveItemId(std::optional<std::string> id);
  void setIsLoadingProjects(bool loading);

  // Appends the summary to the section; removes a project; merges fields into its summary.
  void addProject(const nlohmann::json& summary, bool isPrivate);
  void removeProject(const std::string& id, bool isPrivate);
  void updateProject(const std::string& id, const nlohmann::json& fields, bool isPrivate);
  // Private then public.
  nlohmann::json getAllProjects() const;
  // Every script summary marked favourite, private section first, in tree order.
  nlohmann::json getFavoriteScripts() const;
  // The project's summary in the section, or null.
  nlohmann::json findProject(const std::string& id, bool isPrivate) const;

  // The tree order ({"privateProjects","publicProjects","scripts"}); the empty order when no
  // source is set.
  void setTreeOrderSource(std::function<nlohmann::json()> source);
  nlohmann::json treeOrder() const;
  // Sorts both sections and their scripts by the current tree order.
  void applyTreeOrder();

  // Whether any project of either section lists the script.
  bool scriptExists(const std::string& scriptId) const;
  // The script's summary from the tree (the first found), or null.
  nlohmann::json findScript(const std::string& scriptId) const;

  // The loaded lists under scripts, by script id.
  const nlohmann::json& scriptChildren() const;
  bool hasScriptChildren(const std::string& scriptId) const;
  // Replaces every loaded list (an object by script id), or one script's lists; the counts of
  // the script's summary follow its lists.
  void setScriptChildren(nlohmann::json byScript);
  void setChildrenOf(const std::string& scriptId, nlohmann::json children);
  // The language whose collation orders the named lists under scripts (characters, locations,
  // props); scenes keep their document order. The loaded lists are sorted again.
  void setNameLanguage(const std::string& code);
  // Forgets the lists of the scripts not named.
  void keepChildrenOf(const std::vector<std::string>& scriptIds);
  // The scripts whose lists are wanted; none when no source is set.
  void setWantedChildrenSource(std::function<std::vector<std::string>()> source);
  std::vector<std::string> wantedChildren() const;

  // The script's new lists (a null value leaves that list as it is): its counts in both sections
  // and, when its lists are loaded, the lists.
  void updateScriptEntities(const std::string& scriptId, const nlohmann::json& scenes,
                            const nlohmann::json& characters, const nlohmann::json& locations,
                            const nlohmann::json& props);

  struct State;

 private:
  void countChildren(const std::string& scriptId, const nlohmann::json& lists, Fields& changed);
  void sortChildren(nlohmann::json& lists) const;

  std::unique_ptr<State> state_;
};

}  // namespace penlore::store
