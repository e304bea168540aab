#include "store/trash_store.h"

#include <nlohmann/json.hpp>

#include <set>

#include "common/log.h"
#include "store/database.h"
#include "store/field_values.h"

namespace penlore::store {

namespace {

using Json = nlohmann::json;

// Scripts are read without their content: the trash lists only name them.
const std::vector<std::string> kScriptFields = {"id", "title", "projectId", "deletedAt"};

double deletedAt(const Json& record) {
  auto found = record.find("deletedAt");
  return found != record.end() && found->is_number() ? found->get<double>() : 0;
}

bool inTrash(const Json& record) { return deletedAt(record) > 0; }

std::string text(const Json& record, const char* field) {
  auto found = record.find(field);
  return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

Json scriptEntry(const Json& script) {
  return Json{{"id", text(script, "id")},
              {"title", text(script, "title")},
              {"projectId", text(script, "projectId")},
              {"deletedAt", deletedAt(script)}};
}

// Throws the read's error: the load reports it as a whole.
std::vector<Json> read(common::Result<std::vector<Json>> records) {
  if (!records.ok()) throw std::runtime_error(records.errorMessage());
  return std::move(records).value();
}

}  // namespace

struct TrashStore::State {
  Json values = {{"trashedProjects", Json::array()},
                 {"trashedScripts", Json::array()},
                 {"isLoadingTrash", false},
                 {"selectedTrashItemId", nullptr},
                 {"selectedTrashItemType", nullptr},
                 {"trashedScriptContent", nullptr},
                 {"trashedScriptTitle", nullptr},
                 {"isLoadingTrashedContent", false}};
};

TrashStore::TrashStore(Database& database) : database_(database), state_(std::make_unique<State>()) {}

TrashStore::~TrashStore() = default;

const Observable::Fields& TrashStore::allFields() {
  static const Fields fields = {"trashedProjects",      "trashedScripts",     "isLoadingTrash",
                                "selectedTrashItemId",  "selectedTrashItemType", "trashedScriptContent",
                                "trashedScriptTitle",   "isLoadingTrashedContent"};
  return fields;
}

Json TrashStore::toJson(const Fields& fields) const { return pickFields(state_->values, fields, allFields()); }

const Json& TrashStore::trashedProjects() const { return state_->values["trashedProjects"]; }
const Json& TrashStore::trashedScripts() const { return state_->values["trashedScripts"]; }
bool TrashStore::isLoadingTrash() const { return state_->values["isLoadingTrash"] == true; }

void TrashStore::change(const Json& values) {
  notify(assignFields(state_->values, values));
}

void TrashStore::loadTrash(const std::string& userId) {
  change({{"isLoadingTrash", true}});
  try {
    Query owned;
    owned.whereField = "userId";
    owned.whereEquals = userId;
    std::vector<Json> projects = read(database_.find("projects", owned));
    std::vector<Json> scripts = read(database_.findFields("scripts", kScriptFields));

    Json trashedProjects = Json::array();
    std::set<std::string> trashedProjectIds;
    for (const Json& project : projects) {
      if (!inTrash(project)) continue;
      const std::string id = text(project, "id");
      trashedProjectIds.insert(id);
      Query ofProject;
      ofProject.whereField = "projectId";
      ofProject.whereEquals = id;
      Json entries = Json::array();
      for (const Json& script : read(database_.findFields("scripts", kScriptFields, ofProject))) {
        entries.push_back(scriptEntry(script));
      }
      auto isPrivate = project.find("isPrivate");
      trashedProjects.push_back(Json{{"id", id},
                                     {"name", text(project, "name")},
                                     {"isPrivate", isPrivate != project.end() && isPrivate->is_boolean() && isPrivate->get<bool>()},
                                     {"deletedAt", deletedAt(project)},
                                     {"scripts", std::move(entries)}});
    }

    Json trashedScripts = Json::array();
    for (const Json& script : scripts) {
      if (!inTrash(script)) continue;
      const std::string projectId = text(script, "projectId");
      if (trashedProjectIds.count(projectId)) continue;
      auto project = database_.findById("projects", projectId);
      if (!project.ok()) throw std::runtime_error(project.errorMessage());
      Json entry = scriptEntry(script);
      entry["projectName"] = project.value() ? text(*project.value(), "name") : std::string(kDeletedProjectName);
      trashedScripts.push_back(std::move(entry));
    }
    change({{"trashedProjects", std::move(trashedProjects)},
            {"trashedScripts", std::move(trashedScripts)},
            {"isLoadingTrash", false}});
  } catch (const std::exception& e) {
    common::logError(std::string("Error loading trash: ") + e.what());
    change({{"isLoadingTrash", false}});
  }
}

}  // namespace penlore::store
