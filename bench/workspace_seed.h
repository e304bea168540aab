#pragma once
// A large workspace for benchmarks, written straight into a database's collections as a pull
// leaves them ("synced" records): projects of scripts, each script with its scenes (which name
// two of its characters) and its characters, and a tree order that lists every project and every
// project's scripts in the reverse of their creation.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/scheduler.h"
#include "store/database.h"

namespace penlore::bench {

struct WorkspaceShape {
  int projects = 50;
  int scriptsPerProject = 20;
  int scenesPerScript = 200;
  int charactersPerScript = 10;
};

struct SeededWorkspace {
  nlohmann::json treeOrder;  // {"privateProjects":[ids],"publicProjects":[],"scripts":{project:[ids]}}
  // Ids and names in tree order: what the tree lists first comes first.
  std::vector<std::string> projectIds;
  std::vector<std::string> projectNames;
  std::vector<std::vector<std::string>> scriptIds;     // per project of projectIds
  std::vector<std::vector<std::string>> scriptTitles;  // per project of projectIds
};

inline std::string workspaceProjectName(int project) { return "Project " + std::to_string(project); }
inline std::string workspaceScriptTitle(int project, int script) {
  return "Draft " + std::to_string(script) + " of Project " + std::to_string(project);
}

// Seeds the workspace for the owner `userId` (private projects). Throws when a write fails.
inline SeededWorkspace seedWorkspace(store::Database& db, const std::string& userId,
                                     const WorkspaceShape& shape = {}) {
  using nlohmann::json;
  const common::Millis stamp = db.scheduler().now();
  auto synced = [stamp](json record) {
    record["syncStatus"] = "synced";
    record["localModifiedAt"] = stamp;
    return record;
  };
  auto insert = [&db](const char* collection, const std::vector<json>& records) {
    auto written = db.bulkInsert(collection, records);
    if (!written.ok() || !written->errors.empty()) {
      throw std::runtime_error(std::string("seeding ") + collection + " failed: " +
                               (written.ok() ? written->errors.front().error.message : written.errorMessage()));
    }
  };
  SeededWorkspace seeded;
  seeded.treeOrder = {{"privateProjects", json::array()}, {"publicProjects", json::array()}, {"scripts", json::object()}};
  std::vector<json> projects;
  for (int p = 0; p < shape.projects; ++p) {
    const std::string projectId = "project-" + std::to_string(100000000 + p);
    std::vector<json> scripts, scenes, characters;
    std::vector<std::string> ids, titles;
    for (int k = 0; k < shape.scriptsPerProject; ++k) {
      const std::string scriptId = "script-" + std::to_string(100000000 + p * shape.scriptsPerProject + k);
      scripts.push_back(synced({{"id", scriptId}, {"title", workspaceScriptTitle(p, k)}, {"projectId", projectId}}));
      ids.insert(ids.begin(), scriptId);
      titles.insert(titles.begin(), workspaceScriptTitle(p, k));
      const auto characterId = [&scriptId](int c) { return "char-" + scriptId + "-" + std::to_string(c); };
      for (int c = 0; c < shape.charactersPerScript; ++c) {
        characters.push_back(synced({{"id", characterId(c)},
                                     {"name", "CHARACTER " + std::to_string(c)},
                                     {"description", ""},
                                     {"color", "red"},
                                     {"scriptId", scriptId}}));
      }
      for (int i = 0; i < shape.scenesPerScript; ++i) {
        json characterIds = json::array();
        for (int c = 0; c < std::min(2, shape.charactersPerScript); ++c) characterIds.push_back(characterId(c));
        scenes.push_back(synced({{"id", "scene-" + scriptId + "-" + std::to_string(i)},
                                 {"number", i + 1},
                                 {"title", "INT. WAREHOUSE - NIGHT " + std::to_string(i)},
                                 {"excerpt", "Rain hammers the skylights. MARA counts the crates twice."},
                                 {"characterIds", std::move(characterIds)},
                                 {"documentOrder", i},
                                 {"scriptId", scriptId}}));
      }
    }
    insert("scripts", scripts);
    insert("scenes", scenes);
    insert("characters", characters);
    projects.push_back(synced({{"id", projectId}, {"name", workspaceProjectName(p)}, {"isPrivate", true}, {"userId", userId}}));
    seeded.treeOrder["privateProjects"].insert(seeded.treeOrder["privateProjects"].begin(), projectId);
    seeded.treeOrder["scripts"][projectId] = ids;
    seeded.projectIds.insert(seeded.projectIds.begin(), projectId);
    seeded.projectNames.insert(seeded.projectNames.begin(), workspaceProjectName(p));
    seeded.scriptIds.insert(seeded.scriptIds.begin(), std::move(ids));
    seeded.scriptTitles.insert(seeded.scriptTitles.begin(), std::move(titles));
  }
  insert("projects", projects);
  return seeded;
}

}  // namespace penlore::bench
