#pragma once
// The project tree: project summaries of the Private and Public sections, each holding script
// summaries (id, title, isFavorite, scenes, characters, locations, props), and the highlighted
// tree item. These are its in-memory operations; loading the tree from the records is
// projects_loader.h, and the operations that write records are ProjectsActions. The tree order
// lives with the user's preferences, above this room: it is read through a source the workspace
// sets.

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "store/observable.h"

namespace penlore::store {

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

  // Replaces the given lists of the script's summary in both sections; a null value leaves that
  // list as it is.
  void updateScriptEntities(const std::string& scriptId, const nlohmann::json& scenes,
                            const nlohmann::json& characters, const nlohmann::json& locations,
                            const nlohmann::json& props);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace penlore::store
