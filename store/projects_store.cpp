#include "store/projects_store.h"

#include <nlohmann/json.hpp>

#include "store/tree_order.h"

namespace penlore::store {

using nlohmann::json;

struct ProjectsStore::State {
  json privateProjects = json::array();
  json publicProjects = json::array();
  std::optional<std::string> activeItemId;
  bool isLoadingProjects = false;
  std::function<json()> treeOrder;
};

namespace {

bool hasId(const json& item, const std::string& id) {
  if (!item.is_object()) return false;
  auto it = item.find("id");
  return it != item.end() && it->is_string() && it->get_ref<const std::string&>() == id;
}

json* scriptsOf(json& project) {
  if (!project.is_object()) return nullptr;
  auto it = project.find("scripts");
  return it != project.end() && it->is_array() ? &*it : nullptr;
}

}  // namespace

ProjectsStore::ProjectsStore() : state_(std::make_unique<State>()) {}
ProjectsStore::~ProjectsStore() = default;

const json& ProjectsStore::privateProjects() const { return state_->privateProjects; }
const json& ProjectsStore::publicProjects() const { return state_->publicProjects; }
const std::optional<std::string>& ProjectsStore::activeItemId() const {
  return state_->activeItemId;
}
bool ProjectsStore::isLoadingProjects() const { return state_->isLoadingProjects; }

void ProjectsStore::setPrivateProjects(json projects) {
  state_->privateProjects = projects.is_array() ? std::move(projects) : json::array();
  notify({"privateProjects"});
}
void ProjectsStore::setPublicProjects(json projects) {
  state_->publicProjects = projects.is_array() ? std::move(projects) : json::array();
  notify({"publicProjects"});
}
void ProjectsStore::setActiveItemId(std::optional<std::string> id) {
  state_->activeItemId = std::move(id);
  notify({"activeItemId"});
}
void ProjectsStore::setIsLoadingProjects(bool loading) {
  state_->isLoadingProjects = loading;
  notify({"isLoadingProjects"});
}

namespace {

const char* sectionName(bool isPrivate) { return isPrivate ? "privateProjects" : "publicProjects"; }

}  // namespace

void ProjectsStore::addProject(const json& summary, bool isPrivate) {
  json& section = isPrivate ? state_->privateProjects : state_->publicProjects;
  section.push_back(summary);
  notify({sectionName(isPrivate)});
}

void ProjectsStore::removeProject(const std::string& id, bool isPrivate) {
  json& section = isPrivate ? state_->privateProjects : state_->publicProjects;
  const std::size_t before = section.size();
  json kept = json::array();
  for (json& project : section) {
    if (!hasId(project, id)) kept.push_back(std::move(project));
  }
  section = std::move(kept);
  if (section.size() != before) notify({sectionName(isPrivate)});
}

void ProjectsStore::updateProject(const std::string& id, const json& fields, bool isPrivate) {
  if (!fields.is_object()) return;
  json& section = isPrivate ? state_->privateProjects : state_->publicProjects;
  bool touched = false;
  for (json& project : section) {
    if (!hasId(project, id)) continue;
    project.update(fields);
    touched = true;
  }
  if (touched) notify({sectionName(isPrivate)});
}

json ProjectsStore::getAllProjects() const {
  json all = state_->privateProjects;
  for (const json& project : state_->publicProjects) all.push_back(project);
  return all;
}

json ProjectsStore::getFavoriteScripts() const {
  json favorites = json::array();
  for (const json& project : getAllProjects()) {
    auto scripts = project.is_object() ? project.find("scripts") : project.end();
    if (!project.is_object() || scripts == project.end() || !scripts->is_array()) continue;
    for (const json& script : *scripts) {
      if (script.is_object() && script.value("isFavorite", false)) favorites.push_back(script);
    }
  }
  return favorites;
}

json ProjectsStore::findProject(const std::string& id, bool isPrivate) const {
  for (const json& project : isPrivate ? state_->privateProjects : state_->publicProjects) {
    if (hasId(project, id)) return project;
  }
  return nullptr;
}

void ProjectsStore::setTreeOrderSource(std::function<json()> source) { state_->treeOrder = std::move(source); }

json ProjectsStore::treeOrder() const {
  if (state_->treeOrder) return state_->treeOrder();
  return json{{"privateProjects", json::array()}, {"publicProjects", json::array()}, {"scripts", json::object()}};
}

void ProjectsStore::applyTreeOrder() {
  json privateProjects = state_->privateProjects;
  json publicProjects = state_->publicProjects;
  sortTree(privateProjects, publicProjects, treeOrder());
  Fields changed;
  if (privateProjects != state_->privateProjects) changed.push_back("privateProjects");
  if (publicProjects != state_->publicProjects) changed.push_back("publicProjects");
  state_->privateProjects = std::move(privateProjects);
  state_->publicProjects = std::move(publicProjects);
  notify(changed);
}

json ProjectsStore::findScript(const std::string& scriptId) const {
  for (const json* section : {&state_->privateProjects, &state_->publicProjects}) {
    for (const json& project : *section) {
      if (!project.is_object()) continue;
      auto scripts = project.find("scripts");
      if (scripts == project.end() || !scripts->is_array()) continue;
      for (const json& script : *scripts)
        if (hasId(script, scriptId)) return script;
    }
  }
  return nullptr;
}

bool ProjectsStore::scriptExists(const std::string& scriptId) const {
  return !findScript(scriptId).is_null();
}

void ProjectsStore::updateScriptEntities(const std::string& scriptId, const json& scenes,
                                         const json& characters, const json& locations,
                                         const json& props) {
  std::vector<std::string> changed;
  const char* names[] = {"privateProjects", "publicProjects"};
  json* sections[] = {&state_->privateProjects, &state_->publicProjects};
  for (int i = 0; i < 2; ++i) {
    bool touched = false;
    for (json& project : *sections[i]) {
      json* scripts = scriptsOf(project);
      if (!scripts) continue;
      for (json& script : *scripts) {
        if (!hasId(script, scriptId)) continue;
        if (!scenes.is_null()) script["scenes"] = scenes;
        if (!characters.is_null()) script["characters"] = characters;
        if (!locations.is_null()) script["locations"] = locations;
        if (!props.is_null()) script["props"] = props;
        touched = true;
      }
    }
    if (touched) changed.push_back(names[i]);
  }
  notify(changed);
}

}  // namespace penlore::store
