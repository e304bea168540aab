#include "store/projects_loader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

#include "common/log.h"
#include "store/database.h"
#include "store/project_records.h"
#include "store/projects_store.h"
#include "store/record_service.h"
#include "store/script_store.h"
#include "store/tree_order.h"

namespace penlore::store {

namespace {

using json = nlohmann::json;

std::string text(const json& record, const char* field) {
  auto found = record.find(field);
  return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

json entitySummaries(const std::vector<json>& records) {
  json list = json::array();
  for (const json& record : records) {
    json summary = toJson(entityFromJson(record));
    if (!summary.contains("description")) summary["description"] = nullptr;
    list.push_back(std::move(summary));
  }
  return list;
}

json scriptSummary(RecordService& records, const json& script) {
  const std::string id = text(script, "id");
  const std::vector<json> characters = records.loadCharacters(id);
  std::map<std::string, json> characterById;
  for (const json& c : characters) characterById[text(c, "id")] = c;
  json scenes = json::array();
  for (const json& record : records.loadScenes(id)) {
    SceneEntry scene = sceneFromJson(record);
    scene.characters.clear();
    if (auto ids = record.find("characterIds"); ids != record.end() && ids->is_array()) {
      for (const json& characterId : *ids) {
        if (!characterId.is_string()) continue;
        auto found = characterById.find(characterId.get<std::string>());
        if (found == characterById.end()) continue;
        const NamedEntity c = entityFromJson(found->second);
        scene.characters.push_back({c.id, c.name, c.color});
      }
    }
    json summary = toJson(scene);
    if (!summary.contains("excerpt")) summary["excerpt"] = nullptr;
    scenes.push_back(std::move(summary));
  }
  return json{{"id", id},
              {"title", text(script, "title")},
              {"isFavorite", script.value("isFavorite", false)},
              {"scenes", std::move(scenes)},
              {"characters", entitySummaries(characters)},
              {"locations", entitySummaries(records.loadLocations(id))},
              {"props", entitySummaries(records.loadProps(id))}};
}

}  // namespace

bool loadProjectsFromDB(ProjectsStore& projects, RecordService& records, const std::string& userId,
                        bool anonymousUser) {
  projects.setIsLoadingProjects(true);
  Database& database = records.database();
  json privateProjects = json::array();
  json publicProjects = json::array();
  bool loaded = true;
  try {
    Query mine;
    if (!anonymousUser) {
      mine.whereField = "userId";
      mine.whereEquals = userId;
    }
    auto owned = database.find("projects", mine);
    if (!owned) throw std::runtime_error(owned.errorMessage());
    // By owner, then id: the order the tree keeps for projects its order does not list.
    std::stable_sort(owned->begin(), owned->end(), [](const json& a, const json& b) {
      const std::string ownerA = text(a, "userId"), ownerB = text(b, "userId");
      return ownerA != ownerB ? ownerA < ownerB : text(a, "id") < text(b, "id");
    });
    for (const json& project : *owned) {
      if (isTrashed(project)) continue;
      const std::string projectId = text(project, "id");
      Query ofProject;
      ofProject.whereField = "projectId";
      ofProject.whereEquals = projectId;
      ofProject.orderBy = "id";
      auto found = database.find("scripts", ofProject);
      if (!found) throw std::runtime_error(found.errorMessage());
      json summaries = json::array();
      for (const json& script : *found) {
        if (!isTrashed(script)) summaries.push_back(scriptSummary(records, script));
      }
      // The project's own list first, so that a project the tree order does not list yet keeps it.
      if (auto ids = project.find("scriptIds"); ids != project.end() && ids->is_array()) {
        std::vector<std::string> listed;
        for (const json& id : *ids) {
          if (id.is_string()) listed.push_back(id.get<std::string>());
        }
        sortByOrder(summaries, listed);
      }
      json summary = {{"id", projectId}, {"name", text(project, "name")}, {"scripts", std::move(summaries)}};
      (project.value("isPrivate", true) ? privateProjects : publicProjects).push_back(std::move(summary));
    }
    sortTree(privateProjects, publicProjects, projects.treeOrder());
    projects.setPrivateProjects(privateProjects);
    projects.setPublicProjects(publicProjects);
  } catch (const std::exception& e) {
    common::logError(std::string("Error loading projects from database: ") + e.what());
    loaded = false;
  }
  projects.setIsLoadingProjects(false);
  return loaded;
}

}  // namespace penlore::store
