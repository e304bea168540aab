#include "store/projects_store.h"

#include <nlohmann/json.hpp>

namespace penlore::store {

using nlohmann::json;

struct ProjectsStore::State {
  json privateProjects = json::array();
  json publicProjects = json::array();
  std::optional<std::string> activeItemId;
  bool isLoadingProjects = false;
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

void ProjectsStore::setPrivateProjects(const json& projects) {
  state_->privateProjects = projects.is_array() ? projects : json::array();
  notify({"privateProjects"});
}
void ProjectsStore::setPublicProjects(const json& projects) {
  state_->publicProjects = projects.is_array() ? projects : json::array();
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
