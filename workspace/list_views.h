#pragma once
// The lists the workspace's views draw, sorted and counted here so that the views only show
// them (store "ListsStore"):
//   `projectsByName`  every project of the tree, by name in the interface's language, each
//                     {id, name, scriptCount, scriptIds} with its scripts' ids by title (the
//                     new-script dialog's chooser, the project view);
//   `favoriteScripts` the favourite scripts in tree order, private section first, each summary
//                     with its `projectId`; `favoriteCount` their number;
//   `entityViewLists` the lists of the script shown in a list view (UIStore
//                     `entityViewerScriptId`): {scriptId, scenes by number, characters and
//                     locations by name, sceneCount, characterCount, locationCount}, or null
//                     until its lists are read.
// They follow the project tree, the viewed script and the interface language ("locale" events).

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "store/observable.h"

namespace penlore::store {
class NameCollation;
class ProjectsStore;
}  // namespace penlore::store

namespace penlore::workspace {

class App;
class UIStore;
using Json = nlohmann::json;

Json projectsByName(const Json& privateProjects, const Json& publicProjects, const store::NameCollation& names);
Json favoriteScripts(const Json& privateProjects, const Json& publicProjects);
// A script's lists ({scenes, characters, locations, ...}) as a list view shows them.
Json entityViewLists(const std::string& scriptId, const Json& lists, const store::NameCollation& names);

// The project a new script goes into: the one asked for when the tree holds it, else the project
// of the open script, else the first project by name; none without projects.
std::optional<std::string> newScriptProject(const std::optional<std::string>& requested,
                                            const std::optional<std::string>& openScriptId,
                                            const Json& privateProjects, const Json& publicProjects,
                                            const store::NameCollation& names);

class ListViews : public store::Observable {
 public:
  ListViews(App& app, store::ProjectsStore& projects, UIStore& ui);
  ~ListViews();
  ListViews(const ListViews&) = delete;
  ListViews& operator=(const ListViews&) = delete;

  Json toJson() const;
  const store::NameCollation& names() const { return *names_; }
  // The interface language's code; the lists are sorted again for it.
  void setLanguage(const std::string& code);
  // Where the stored language is read before each sorting (the language a view chose at start
  // is stored without a "locale" event).
  void setLanguageSource(std::function<std::optional<std::string>()> source);

 private:
  void refresh();

  App& app_;
  store::ProjectsStore& projects_;
  UIStore& ui_;
  std::unique_ptr<store::NameCollation> names_;
  std::function<std::optional<std::string>()> languageSource_;
  std::unique_ptr<Json> values_;
  std::unique_ptr<Json> sortedFor_, sortedProjects_;
  std::uint64_t projectsObserver_ = 0;
  std::uint64_t uiObserver_ = 0;
  std::uint64_t localeSubscription_ = 0;
};

}  // namespace penlore::workspace
