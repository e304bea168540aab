/*
 * Turns the project tree, the viewed script and the interface language into display lists, and
 * publishes only the fields that differ from those last sent. The free functions take the tree's
 * two sections as JSON and return new JSON, leaving their input untouched. ListViews connects them
 * to live data: store notifications and language changes lead to refresh(), which rebuilds the
 * lists, updates the held values, then tells the front end and its own observers.
 */
#include "workspace/list_views.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "store/name_collation.h"
#include "store/projects_store.h"
#include "store/record_fields.h"
#include "workspace/app.h"
#include "workspace/ui_store.h"

namespace penlore::workspace {

namespace {

// Private projects come first, which sets the order of the favourites and of the searches in
// newScriptProject. Entries that are not objects are dropped, because callers use value() on each
// project and that throws on anything else.
Json allProjects(const Json& privateProjects, const Json& publicProjects) {
  Json all = Json::array();
  for (const Json* section : {&privateProjects, &publicProjects}) {
    if (!section->is_array()) continue;
    for (const Json& project : *section) {
      if (project.is_object()) all.push_back(project);
    }
  }
  return all;
}

// A missing or non-array list becomes an empty array, so sorting and counting need no checks of
// their own.
Json listOf(const Json& lists, const char* name) {
  auto found = lists.find(name);
  return found != lists.end() && found->is_array() ? *found : Json::array();
}

// A missing or non-numeric field reads as 0, so a scene without a number sorts ahead of scene 1.
double numberField(const Json& item, const char* field) {
  auto found = item.find(field);
  return found != item.end() && found->is_number() ? found->get<double>() : 0;
}

}  // namespace

// Sorts twice: the scripts inside each project by title, then the finished entries by name. The
// scripts are a copy, so the tree keeps its own order.
Json projectsByName(const Json& privateProjects, const Json& publicProjects, const store::NameCollation& names) {
  Json projects = Json::array();
  for (const Json& project : allProjects(privateProjects, publicProjects)) {
    Json scripts = project.value("scripts", Json::array());
    names.sortBy(scripts, "title");
    // Ids only: a script's counts change with every extraction, its place by title does not.
    Json scriptIds = Json::array();
    for (const Json& script : scripts) scriptIds.push_back(store::textField(script, "id"));
    projects.push_back(Json{{"id", store::textField(project, "id")},
                            {"name", store::textField(project, "name")},
                            {"scriptCount", scripts.size()},
                            {"scriptIds", std::move(scriptIds)}});
  }
  names.sortBy(projects, "name");
  return projects;
}

Json favoriteScripts(const Json& privateProjects, const Json& publicProjects) {
  Json favorites = Json::array();
  for (const Json& project : allProjects(privateProjects, publicProjects)) {
    // Taken by value, so that `projectId` can be added without changing the tree's record.
    for (Json script : project.value("scripts", Json::array())) {
      if (!script.is_object() || !script.value("isFavorite", false)) continue;
      script["projectId"] = store::textField(project, "id");
      favorites.push_back(std::move(script));
    }
  }
  return favorites;
}

Json entityViewLists(const std::string& scriptId, const Json& lists, const store::NameCollation& names) {
  Json scenes = listOf(lists, "scenes");
  // The stable sort keeps scenes with equal numbers in their stored order: 3, 1a, none, 1b becomes
  // none, 1a, 1b, 3.
  std::stable_sort(scenes.begin(), scenes.end(),
                   [](const Json& a, const Json& b) { return numberField(a, "number") < numberField(b, "number"); });
  Json characters = listOf(lists, "characters");
  Json locations = listOf(lists, "locations");
  names.sortBy(characters, "name");
  names.sortBy(locations, "name");
  // Counted before the lists are moved into the result; a moved-from Json is null and its size
  // would be 0.
  const std::size_t sceneCount = scenes.size(), characterCount = characters.size(), locationCount = locations.size();
  return Json{{"scriptId", scriptId},
              {"scenes", std::move(scenes)},
              {"characters", std::move(characters)},
              {"locations", std::move(locations)},
              {"sceneCount", sceneCount},
              {"characterCount", characterCount},
              {"locationCount", locationCount}};
}

std::optional<std::string> newScriptProject(const std::optional<std::string>& requested,
                                            const std::optional<std::string>& openScriptId,
                                            const Json& privateProjects, const Json& publicProjects,
                                            const store::NameCollation& names) {
  // The searches run one after another, so a requested project wins even when an earlier one holds
  // the open script. If "p9" is requested but absent and the open script lies in "p2", the answer
  // is "p2".
  const Json projects = allProjects(privateProjects, publicProjects);
  auto holds = [](const Json& project, const std::string& scriptId) {
    const Json scripts = project.value("scripts", Json::array());
    return std::any_of(scripts.begin(), scripts.end(),
                       [&scriptId](const Json& script) { return store::textField(script, "id") == scriptId; });
  };
  for (const Json& project : projects) {
    if (requested && store::textField(project, "id") == *requested) return requested;
  }
  for (const Json& project : projects) {
    if (openScriptId && holds(project, *openScriptId)) return store::textField(project, "id");
  }
  const Json byName = projectsByName(privateProjects, publicProjects, names);
  if (byName.empty()) return std::nullopt;
  return store::textField(byName.front(), "id");
}

ListViews::ListViews(App& app, store::ProjectsStore& projects, UIStore& ui)
    : app_(app),
      projects_(projects),
      ui_(ui),
      names_(std::make_unique<store::NameCollation>()),
      values_(std::make_unique<Json>(Json::object())) {
  // Publishes all four fields, since the held values start as an empty object. The collation must
  // already exist by then.
  refresh();
  projectsObserver_ = projects_.observe([this](const Fields& fields) {
    for (const auto& field : fields) {
      if (field == "privateProjects" || field == "publicProjects" || field == "scriptChildren") return refresh();
    }
  });
  uiObserver_ = ui_.observe([this](const Fields& fields) {
    if (std::find(fields.begin(), fields.end(), "entityViewerScriptId") != fields.end()) refresh();
  });
  // An event that repeats the language in use is ignored, which saves a needless pass.
  localeSubscription_ = app_.subscribe([this](const std::string& event, const Json& data) {
    if (event == "locale" && data.is_object() && data.value("code", "") != names_->language()) {
      setLanguage(data.value("code", ""));
    }
  });
}

// The callbacks capture `this`, so they are removed before any member is destroyed.
ListViews::~ListViews() {
  app_.unsubscribe(localeSubscription_);
  ui_.unobserve(uiObserver_);
  projects_.unobserve(projectsObserver_);
}

// A copy of the values last published; nothing is recomputed.
Json ListViews::toJson() const { return *values_; }

void ListViews::setLanguage(const std::string& code) {
  names_ = std::make_unique<store::NameCollation>(code);
  // What the source holds now is this code (the event follows the write).
  refresh();
}

// Refreshes at once, so the stored language applies without waiting for an event. A source that
// returns nothing leaves the current collation in place.
void ListViews::setLanguageSource(std::function<std::optional<std::string>()> source) {
  languageSource_ = std::move(source);
  refresh();
}

void ListViews::refresh() {
  if (languageSource_) {
    if (auto code = languageSource_(); code && *code != names_->language()) {
      names_ = std::make_unique<store::NameCollation>(*code);
    }
  }
  // The tree's lists under scripts are ordered by the same language (a change comes back here).
  projects_.setNameLanguage(names_->language());
  // Read after setNameLanguage, so the lists under scripts are taken in the order that call leaves
  // them.
  const Json& privateProjects = projects_.privateProjects();
  const Json& publicProjects = projects_.publicProjects();
  Json favorites = favoriteScripts(privateProjects, publicProjects);
  const std::size_t favoriteCount = favorites.size();
  // Stays null, and is published as null, when no script is viewed or its lists are not there yet.
  Json entityLists = nullptr;
  if (const Json& viewed = ui_.value("entityViewerScriptId"); viewed.is_string()) {
    const std::string scriptId = viewed.get<std::string>();
    const Json& children = projects_.scriptChildren();
    if (auto found = children.find(scriptId); found != children.end() && found->is_object()) {
      entityLists = entityViewLists(scriptId, *found, *names_);
    }
  }
  // Sorting by collation is the costly part: it runs again only when a name, a title, a
  // project's scripts or the language changed (not for every count an extraction changes).
  Json sortInput = Json::array({names_->language()});
  // The key holds ids, names and titles in tree order. Marking a favourite leaves it equal and the
  // sorted projects are reused; renaming a script changes it.
  for (const Json& project : allProjects(privateProjects, publicProjects)) {
    Json scripts = Json::array();
    for (const Json& script : project.value("scripts", Json::array())) {
      scripts.push_back(Json::array({store::textField(script, "id"), store::textField(script, "title")}));
    }
    sortInput.push_back(Json::array({store::textField(project, "id"), store::textField(project, "name"), std::move(scripts)}));
  }
  // The first run has no key and therefore sorts, which guarantees that `sortedProjects_` is set
  // before it is read below.
  if (!sortedFor_ || *sortedFor_ != sortInput) {
    sortedFor_ = std::make_unique<Json>(std::move(sortInput));
    sortedProjects_ = std::make_unique<Json>(projectsByName(privateProjects, publicProjects, *names_));
  }
  const Json next = {{"projectsByName", *sortedProjects_},
                     {"favoriteScripts", std::move(favorites)},
                     {"favoriteCount", favoriteCount},
                     {"entityViewLists", std::move(entityLists)}};
  Fields changed;
  Json changes = Json::object();
  // Values are compared by content. A rename that leaves a script in the same place sorts again
  // but yields equal ids, so `projectsByName` is not sent.
  for (const auto& [field, value] : next.items()) {
    if (values_->contains(field) && (*values_)[field] == value) continue;
    (*values_)[field] = value;
    changes[field] = value;
    changed.push_back(field);
  }
  if (changed.empty()) return;
  // The held values are already updated here, so an observer that calls toJson() gets the new
  // lists.
  app_.emit("store", Json{{"store", "ListsStore"}, {"changes", std::move(changes)}});
  notify(changed);
}

}  // namespace penlore::workspace
