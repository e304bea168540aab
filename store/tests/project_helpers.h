#pragma once
// A small workspace of projects and scripts on a real database, for the project tree and trash
// tests: records seeded through the generic save, and a script with one record in every
// collection a script owns.

#include <nlohmann/json.hpp>

#include <string>

#include "store/project_records.h"
#include "store/tests/store_helpers.h"

namespace penlore::store::testing {

struct ProjectWorld : StoreFixture {
  ProjectWorld() : projectRecords(*records) {}

  void project(const std::string& id, const std::string& name, const std::string& owner = "acct-1",
               bool isPrivate = true) {
    saveOk(*records, "projects", {{"id", id}, {"name", name}, {"isPrivate", isPrivate}, {"userId", owner}});
  }
  void script(const std::string& id, const std::string& projectId, const std::string& title = "Draft") {
    saveOk(*records, "scripts", {{"id", id}, {"title", title}, {"projectId", projectId}});
  }
  // One record of the script in each collection it owns.
  void ownedRecords(const std::string& scriptId);
  // The stored record, or null.
  nlohmann::json stored(const std::string& collection, const std::string& id);
  std::size_t countOf(const std::string& collection, const std::string& scriptId);
  // The queue's items after `from` (flushing first), as "operation collection/id".
  std::vector<std::string> queuedSince(std::size_t from);
  std::size_t queuedCount() { return queueItems().size(); }

  ProjectRecords projectRecords;
};

}  // namespace penlore::store::testing
