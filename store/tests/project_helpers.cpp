/*
 * Seeds and reads back records for the project and trash tests. Writes go through saveOk, so
 * seeding also fills the sync queue; tests therefore note the queue's length first and look only
 * at what follows. The readers report a database failure with EXPECT, since gtest's ASSERT macros
 * cannot be used in functions that return a value.
 */
#include "store/tests/project_helpers.h"

#include <gtest/gtest.h>

namespace penlore::store::testing {

using nlohmann::json;

// Every id is built from the script's id, so two scripts can be seeded side by side without
// clashing: "s1" gives "scene-s1" and "characters-s1".
void ProjectWorld::ownedRecords(const std::string& scriptId) {
  const json stamp = 1700000000000.0;
  saveOk(*records, "scenes", sceneRecord("scene-" + scriptId, scriptId, 0));
  saveOk(*records, "outlines",
         {{"id", "outline-" + scriptId}, {"level", 1}, {"title", "ACT ONE"}, {"documentOrder", 1}, {"scriptId", scriptId}});
  for (const char* collection : {"characters", "locations", "props"}) {
    saveOk(*records, collection, {{"id", std::string(collection) + "-" + scriptId}, {"name", "ANN"}, {"scriptId", scriptId}});
  }
  saveOk(*records, "script_versions",
         {{"id", "version-" + scriptId + "-1"}, {"scriptId", scriptId}, {"versionNumber", 1}, {"title", "v1"},
          {"content", ""}, {"createdAt", stamp}, {"createdBy", "acct-1"}, {"isAutoSave", false}});
  saveOk(*records, "notes",
         {{"id", "note-" + scriptId}, {"scriptId", scriptId}, {"content", "Tighten"}, {"color", "red"},
          {"inlineMarkId", "comment-" + scriptId}, {"createdBy", "acct-1"}, {"createdByName", "Ann"},
          {"createdAt", stamp}, {"updatedAt", stamp}});
  saveOk(*records, "script_metadata",
         {{"id", "metadata-" + scriptId}, {"scriptId", scriptId}, {"title", "T"}, {"author", "A"}, {"writtenBy", "A"}});
}

json ProjectWorld::stored(const std::string& collection, const std::string& id) {
  auto found = db->findById(collection, id);
  EXPECT_TRUE(found.ok());
  // Null stands for a missing record and for a failed read alike, but the failure has already
  // failed the test above.
  return found.ok() && *found ? **found : json(nullptr);
}

std::size_t ProjectWorld::countOf(const std::string& collection, const std::string& scriptId) {
  Query query;
  query.whereField = "scriptId";
  query.whereEquals = scriptId;
  auto counted = db->count(collection, query);
  EXPECT_TRUE(counted.ok());
  return counted.ok() ? *counted : 0;
}

std::vector<std::string> ProjectWorld::queuedSince(std::size_t from) {
  std::vector<std::string> out;
  const auto items = queueItems();
  // A start at or past the end gives an empty list, which tests use to show that nothing was
  // queued.
  for (std::size_t i = from; i < items.size(); ++i) {
    out.push_back(items[i]["operation"].get<std::string>() + " " + items[i]["collectionName"].get<std::string>() +
                  "/" + items[i]["documentId"].get<std::string>());
  }
  return out;
}

}  // namespace penlore::store::testing
