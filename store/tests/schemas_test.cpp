/*
 * Checks the collection schemas by feeding hand-built JSON documents to validateDocument and
 * looking at the list of failures it returns. The tests start from a document that passes, change
 * a field or two, and expect the list to become non-empty, to stay empty, or to have an exact
 * size. The baselines are built afresh or copied for the table-driven cases, while the shorter
 * tests edit one document step by step, so the order of their lines matters. The last test turns
 * to the schema table itself and checks that its indexes, required fields and declared fields
 * agree.
 */
#include "store/schemas.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

namespace penlore::store {
namespace {

using nlohmann::json;

// Baseline that has to pass unchanged: the cases expecting success would fail if any other field
// here broke a rule.
json validScene() {
  return {{"id", "scene-1"},         {"number", 1},
          {"title", "INT. KITCHEN"}, {"documentOrder", 0},
          {"scriptId", "script-1"},  {"syncStatus", "pending"},
          {"localModifiedAt", 1700000000000}};
}

json validNote() {
  return {{"id", "note-1"},          {"scriptId", "script-1"},   {"content", "Fix"},
          {"color", "yellow"},       {"inlineMarkId", "comment-1"}, {"createdBy", "user-1"},
          {"createdByName", "Ann"},  {"createdAt", 1},           {"updatedAt", 2},
          {"syncStatus", "synced"},  {"localModifiedAt", 2}};
}

// The lookup result is dereferenced without a check, so the collection must be one that
// findCollectionSchema knows. An empty result means that the document is accepted.
std::vector<std::string> failures(const char* collection, const json& doc) {
  return validateDocument(*findCollectionSchema(collection), doc);
}

struct Case {
  const char* name;
  const char* collection;
  const char* field;
  // Replaces the baseline's value, or adds the field where the baseline lacks it, as with
  // characterIds and isResolved.
  json value;
  bool valid;
};

// Limits come in pairs where possible: 99999999 passes as an order and 100000000 fails, so moving
// a bound by one in either direction breaks a case.
TEST(Schemas, FieldLimitsAcceptTheBoundAndRefuseOnePast) {
  const std::string id100(100, 'x');
  const std::vector<Case> cases = {
      {"largest timestamp", "scenes", "localModifiedAt", 9999999999999LL, true},
      {"timestamp one past", "scenes", "localModifiedAt", 10000000000000LL, false},
      {"negative timestamp", "scenes", "localModifiedAt", -1, false},
      {"fractional timestamp", "scenes", "localModifiedAt", 1700000000000.5, false},
      {"integral float timestamp", "scenes", "localModifiedAt", 1700000000000.0, true},
      {"timestamp as text", "scenes", "localModifiedAt", "1700000000000", false},
      {"largest order", "scenes", "documentOrder", 99999999, true},
      {"order one past", "scenes", "documentOrder", 100000000, false},
      {"negative order", "scenes", "documentOrder", -1, false},
      {"fractional order", "scenes", "documentOrder", 1.5, false},
      {"id of 100", "scenes", "id", id100, true},
      {"id of 101", "scenes", "id", id100 + "x", false},
      {"empty id", "scenes", "id", "", false},
      {"reference of 101", "scenes", "scriptId", id100 + "x", false},
      {"known status", "scenes", "syncStatus", "conflict", true},
      {"unknown status", "scenes", "syncStatus", "dirty", false},
      {"string array", "scenes", "characterIds", json::array({"a", "b"}), true},
      {"mixed array", "scenes", "characterIds", json::array({"a", 1}), false},
      {"null value", "scenes", "title", nullptr, false},
      {"fractional scene number", "scenes", "number", 2.5, true},
      {"scene number not a number", "scenes", "number", std::nan(""), false},
      {"infinite scene number", "scenes", "number", HUGE_VAL, false},
      {"colour of 20", "notes", "color", std::string(20, 'c'), true},
      {"colour of 21", "notes", "color", std::string(21, 'c'), false},
      // Characters, not bytes: 20 two-byte letters fit.
      {"colour of 20 letters in 40 bytes", "notes", "color",
       [] { std::string s; for (int i = 0; i < 20; ++i) s += "\xC3\xA9"; return s; }(), true},
      {"boolean as number", "notes", "isResolved", 1, false},
  };
  for (const auto& c : cases) {
    // Whatever is not "notes" starts from a scene, so cases for a third collection need a baseline
    // of their own here.
    json doc = std::string(c.collection) == "notes" ? validNote() : validScene();
    doc[c.field] = c.value;
    EXPECT_EQ(failures(c.collection, doc).empty(), c.valid) << c.name;
  }
}

TEST(Schemas, RangesOfVersionsOutlinesAndPreferences) {
  json version = {{"id", "version-s-1-1"}, {"scriptId", "s"},      {"versionNumber", 1},
                  {"title", "T"},          {"content", "{}"},      {"createdAt", 1},
                  {"createdBy", "user-1"}, {"isAutoSave", false},  {"syncStatus", "pending"},
                  {"localModifiedAt", 1}};
  EXPECT_TRUE(failures("script_versions", version).empty());
  // The baseline passes with 1, so 0 lies just below the lowest version number; 1.5 is inside the
  // range and fails for not being whole.
  for (json bad : {json(0), json(1000000000), json(1.5)}) {
    json doc = version;
    doc["versionNumber"] = bad;
    EXPECT_FALSE(failures("script_versions", doc).empty()) << bad;
  }
  json outline = {{"id", "outline-1"}, {"level", 3},          {"title", "ACT"},
                  {"documentOrder", 4}, {"scriptId", "s"},    {"syncStatus", "pending"},
                  {"localModifiedAt", 1}};
  EXPECT_TRUE(failures("outlines", outline).empty());
  // Level 3 has just passed, which makes 4 the first level refused.
  outline["level"] = 4;
  EXPECT_FALSE(failures("outlines", outline).empty());
  json prefs = {{"id", "prefs-u"}, {"userId", "u"}, {"syncStatus", "pending"},
                {"localModifiedAt", 1}, {"editorFontSize", 32}, {"mainSidebarWidth", 100}};
  EXPECT_TRUE(failures("user_preferences", prefs).empty());
  prefs["editorFontSize"] = 7;
  // The earlier width of 100 passed, so 100.5 is refused for its fraction. Together with the font
  // size of 7 that gives two failures, one for each field.
  prefs["sceneSidebarWidth"] = 100.5;
  EXPECT_EQ(failures("user_preferences", prefs).size(), 2u);
}

TEST(Schemas, RefusalNamesEveryBrokenRule) {
  json doc = validScene();
  doc["mood"] = "tense";
  doc.erase("title");
  doc["documentOrder"] = -3;
  auto broken = failures("scenes", doc);
  // An unknown field, a missing one and a value out of range give one failure each, so validation
  // must carry on after the first problem.
  ASSERT_EQ(broken.size(), 3u);
  std::string all;
  for (const auto& b : broken) all += b + "\n";
  EXPECT_NE(all.find("'mood' is not part of the schema"), std::string::npos) << all;
  EXPECT_NE(all.find("'title' is required"), std::string::npos) << all;
  EXPECT_NE(all.find("'documentOrder' must be at least 0"), std::string::npos) << all;
  // A document that is not an object has to be reported as a failure too, not accepted for lack of
  // fields.
  EXPECT_FALSE(failures("scenes", json::array()).empty());
}

TEST(Schemas, QueueAndStateHaveNoEnvelope) {
  json item = {{"id", "scenes-a-1-abcde"}, {"collectionName", "scenes"}, {"documentId", "a"},
               {"operation", "update"},    {"retryCount", 0},           {"createdAt", 5}};
  EXPECT_TRUE(failures("sync_queue", item).empty());
  // The same field that scenes and notes carry is an unknown one here. It is erased again before
  // the next check, so that the following failure comes from retryCount alone.
  item["syncStatus"] = "pending";
  EXPECT_FALSE(failures("sync_queue", item).empty());
  item.erase("syncStatus");
  item["retryCount"] = 11;
  EXPECT_FALSE(failures("sync_queue", item).empty());
  // Put back in range first; otherwise the unknown operation could be accepted unnoticed behind
  // the retry failure.
  item["retryCount"] = 0;
  item["operation"] = "upsert";
  EXPECT_FALSE(failures("sync_queue", item).empty());
  EXPECT_TRUE(failures("sync_state", json{{"id", "main"}, {"lastSyncAt", "2024-01-01T00:00:00Z"}})
                  .empty());
}

TEST(Schemas, EveryIndexedFieldIsRequiredAndDeclared) {
  // A fixed count, so adding or removing a collection means changing this number as well.
  ASSERT_EQ(collectionSchemas().size(), 13u);
  for (const auto& schema : collectionSchemas()) {
    // An indexed field must be both declared and required, so an accepted document cannot lack a
    // value that an index is built on.
    for (auto index : schema.indexes) {
      EXPECT_NE(schema.field(index), nullptr) << schema.name << "." << index;
      EXPECT_NE(std::find(schema.required.begin(), schema.required.end(), index),
                schema.required.end())
          << schema.name << "." << index;
    }
    for (auto required : schema.required) {
      EXPECT_NE(schema.field(required), nullptr) << schema.name << "." << required;
    }
  }
  for (auto name : synchronisedCollections()) {
    // ASSERT stops the test here on an unknown name, before the next line dereferences the result.
    ASSERT_NE(findCollectionSchema(name), nullptr) << name;
    EXPECT_TRUE(findCollectionSchema(name)->hasEnvelope) << name;
  }
}

}  // namespace
}  // namespace penlore::store
