/*
 * Builds the project tree's summaries from the records and reads the lists under scripts on
 * demand. A full load counts the records under scripts first, then reads the user's projects with
 * their scripts, sorts them, hands both sections to the store and reads the lists of the wanted
 * scripts last. That order matters, because wanted ids are checked against the tree the store
 * holds at that moment. Failed reads travel as exceptions from the helpers to the two entry
 * points, which log them and return false.
 */
#include "store/projects_loader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <unordered_map>

#include "common/log.h"
#include "store/database.h"
#include "store/project_records.h"
#include "store/projects_store.h"
#include "store/record_fields.h"
#include "store/record_service.h"
#include "store/script_store.h"
#include "store/tree_order.h"

namespace penlore::store {

namespace {

using json = nlohmann::json;

// Only the fields a summary shows are read (no whole record is parsed): the tree of a large
// workspace holds hundreds of thousands of scenes.
std::vector<json> readFields(Database& database, const char* collection, const std::string& scriptId,
                             const std::vector<std::string>& fields, const char* orderBy) {
  Query query = Query::where("scriptId", scriptId);
  query.orderBy = orderBy;
  auto found = database.findFields(collection, fields, query);
  // Turning a failed read into an exception lets the list builders go without checks of their own;
  // the entry points catch it.
  if (!found) throw std::runtime_error(found.errorMessage());
  return std::move(found).value();
}

json entitySummaries(Database& database, const char* collection, const std::string& scriptId) {
  json list = json::array();
  for (json& record : readFields(database, collection, scriptId, {"id", "name", "color", "description"}, "id")) {
    // The description starts as null and is replaced when the record has one, so the key is
    // present either way.
    json summary = {{"id", textField(record, "id")},
                    {"name", textField(record, "name")},
                    {"color", textField(record, "color")},
                    {"description", nullptr}};
    if (auto found = record.find("description"); found != record.end()) summary["description"] = std::move(*found);
    list.push_back(std::move(summary));
  }
  return list;
}

json scenesOf(Database& database, const std::string& scriptId, const json& characters) {
  std::unordered_map<std::string, json> characterById;
  for (const json& c : characters) {
    // These lookups on a const object need all three keys to exist, which entitySummaries
    // guarantees. The description is left out of what a scene carries.
    characterById.emplace(textField(c, "id"), json{{"id", c["id"]}, {"name", c["name"]}, {"color", c["color"]}});
  }
  json scenes = json::array();
  const std::vector<std::string> fields = {"id", "number", "title", "excerpt", "documentOrder", "color", "characterIds"};
  for (json& record : readFields(database, "scenes", scriptId, fields, "documentOrder")) {
    json sceneCharacters = json::array();
    // A list field comes back as its JSON text.
    const json ids = json::parse(textField(record, "characterIds"), nullptr, false);
    // The parse is told not to throw, so malformed text gives a discarded value that is no array,
    // and the scene simply gets no characters.
    if (ids.is_array()) {
      for (const json& characterId : ids) {
        if (!characterId.is_string()) continue;
        // Ids that match none of the script's characters are dropped, and the scene's own order is
        // kept: ["c2", "c9", "c1"] with only c1 and c2 known gives c2, then c1. The summary is
        // copied because several scenes can share one character.
        auto found = characterById.find(characterId.get_ref<const std::string&>());
        if (found != characterById.end()) sceneCharacters.push_back(found->second);
      }
    }
    json summary = json::object();
    for (const char* field : {"id", "number", "title", "excerpt", "documentOrder", "color"}) {
      if (auto found = record.find(field); found != record.end()) summary[field] = std::move(*found);
    }
    // The other fields may be missing from a summary, but the excerpt is made null so that readers
    // find the key.
    if (!summary.contains("excerpt")) summary["excerpt"] = nullptr;
    summary["characters"] = std::move(sceneCharacters);
    scenes.push_back(std::move(summary));
  }
  return scenes;
}

// Characters are read before scenes because each scene embeds their summaries, and they are moved
// into the result only after scenesOf has used them. The keys match the list names in kChildLists,
// by which the store finds the lists to count.
json readScriptChildren(Database& database, const std::string& scriptId) {
  json characters = entitySummaries(database, "characters", scriptId);
  json scenes = scenesOf(database, scriptId, characters);
  return json{{"scenes", std::move(scenes)},
              {"characters", std::move(characters)},
              {"locations", entitySummaries(database, "locations", scriptId)},
              {"props", entitySummaries(database, "props", scriptId)}};
}

using Counts = std::unordered_map<std::string, std::size_t>;

// For each of the four lists, how many records each script has.
std::vector<Counts> childCounts(Database& database) {
  // Position i holds the counts for kChildLists[i], and scriptSummary relies on that pairing.
  // Counting a whole collection at once avoids four queries for each script.
  std::vector<Counts> counts;
  for (const ChildList& child : kChildLists) {
    auto found = database.countByField(child.list, "scriptId");
    if (!found) throw std::runtime_error(found.errorMessage());
    counts.push_back(std::move(found).value());
  }
  return counts;
}

json scriptSummary(const json& script, const std::vector<Counts>& counts) {
  const std::string id = textField(script, "id");
  json summary = newScriptSummary(id, textField(script, "title"), flagField(script, "isFavorite"));
  for (std::size_t i = 0; i < counts.size(); ++i) {
    auto found = counts[i].find(id);
    // A script missing from a map has no records of that kind, so its count is 0. With 12 scenes
    // and no entry among the props, the summary gets sceneCount 12 and propCount 0.
    summary[kChildLists[i].count] = found == counts[i].end() ? 0 : found->second;
  }
  return summary;
}

// The wanted scripts that are in the tree.
std::vector<std::string> wantedInTree(const ProjectsStore& projects) {
  std::vector<std::string> wanted;
  for (const std::string& id : projects.wantedChildren()) {
    // Keeps the order in which ids are wanted and drops repeats and scripts outside the tree: a,
    // b, a, x with x unknown becomes a, b.
    if (projects.scriptExists(id) && std::find(wanted.begin(), wanted.end(), id) == wanted.end()) wanted.push_back(id);
  }
  return wanted;
}

}  // namespace

bool loadProjectsFromDB(ProjectsStore& projects, RecordService& records, const std::string& userId,
                        bool anonymousUser) {
  // The flag is cleared after the catch block, so a load that fails with an exception also passes
  // through the line that resets it.
  projects.setIsLoadingProjects(true);
  Database& database = records.database();
  json privateProjects = json::array();
  json publicProjects = json::array();
  bool loaded = true;
  try {
    const std::vector<Counts> counts = childCounts(database);
    auto owned = database.find("projects", ownedProjects(userId, anonymousUser));
    if (!owned) throw std::runtime_error(owned.errorMessage());
    // By owner, then id: the order the tree keeps for projects its order does not list.
    std::stable_sort(owned->begin(), owned->end(), [](const json& a, const json& b) {
      const std::string ownerA = textField(a, "userId"), ownerB = textField(b, "userId");
      // Ids compare as text, so for one owner "10" comes before "2".
      return ownerA != ownerB ? ownerA < ownerB : textField(a, "id") < textField(b, "id");
    });
    for (const json& project : *owned) {
      // Skipping here also leaves out the project's scripts, since they are queried further down
      // for each remaining project.
      if (isTrashed(project)) continue;
      const std::string projectId = textField(project, "id");
      Query ofProject = Query::where("projectId", projectId);
      ofProject.orderBy = "id";
      // The tree needs no content: only the fields of a script's summary are read.
      auto found = database.findFields("scripts", {"id", "title", "isFavorite", "deletedAt"}, ofProject);
      if (!found) throw std::runtime_error(found.errorMessage());
      json summaries = json::array();
      for (const json& script : *found) {
        if (!isTrashed(script)) summaries.push_back(scriptSummary(script, counts));
      }
      // The project's own list first, so that a project the tree order does not list yet keeps it.
      if (auto ids = project.find("scriptIds"); ids != project.end() && ids->is_array()) {
        std::vector<std::string> listed;
        for (const json& id : *ids) {
          // Entries that are not strings are ignored, since get would throw on them and end the
          // whole load.
          if (id.is_string()) listed.push_back(id.get<std::string>());
        }
        sortByOrder(summaries, listed);
      }
      // A project record without an isPrivate field goes to the private section.
      json summary = {{"id", projectId}, {"name", textField(project, "name")}, {"scripts", std::move(summaries)}};
      (project.value("isPrivate", true) ? privateProjects : publicProjects).push_back(std::move(summary));
    }
    // This sort runs after the one by the project's own list, so the tree order has the last word
    // where it lists a script. Both sections are built in local arrays, so a failed project or
    // script read throws before the store's sections are touched.
    sortTree(privateProjects, publicProjects, projects.treeOrder());
    projects.setPrivateProjects(std::move(privateProjects));
    projects.setPublicProjects(std::move(publicProjects));
    // The lists are gathered first and set in one call, so observers hear of them once. Setting
    // them also brings the counts in the summaries in line with the lists just read.
    json children = json::object();
    for (const std::string& id : wantedInTree(projects)) children[id] = readScriptChildren(database, id);
    projects.setScriptChildren(std::move(children));
  } catch (const std::exception& e) {
    common::logError(std::string("Error loading projects from database: ") + e.what());
    loaded = false;
  }
  projects.setIsLoadingProjects(false);
  return loaded;
}

bool loadWantedScriptChildren(ProjectsStore& projects, RecordService& records) {
  const std::vector<std::string> wanted = wantedInTree(projects);
  projects.keepChildrenOf(wanted);
  try {
    for (const std::string& id : wanted) {
      // Each script's lists are stored as soon as they are read, so a failure on the third script
      // leaves the first two in the store.
      if (!projects.hasScriptChildren(id)) projects.setChildrenOf(id, readScriptChildren(records.database(), id));
    }
  } catch (const std::exception& e) {
    common::logError(std::string("Error loading script children: ") + e.what());
    return false;
  }
  return true;
}

}  // namespace penlore::store
