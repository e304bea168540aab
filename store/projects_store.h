#pragma once
// The project tree: project summaries of the Private and Public sections, each holding script
// summaries (id, title, isFavorite, scenes, characters, locations, props), and the highlighted
// tree item. This holds what opening scripts and extraction need; loading the tree from the
// records and its editing operations build on it.

#include <nlohmann/json_fwd.hpp>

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

  void setPrivateProjects(const nlohmann::json& projects);
  void setPublicProjects(const nlohmann::json& projects);
  void setActiveItemId(std::optional<std::string> id);
  void setIsLoadingProjects(bool loading);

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
