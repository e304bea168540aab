/*
 * Pins the translation between local records with camelCase fields and server rows with snake_case
 * columns, and the table order that puts parents before children. The two directions differ in
 * strictness. A record on its way out is trimmed of local-only fields and may be partial, while an
 * incoming row is checked against the fields of its collection and refused as a whole when
 * something does not fit.
 */
#include "sync/remote_mapping.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace penlore::sync {
namespace {

using common::Json;

TEST(RemoteMapping, ColumnNamesFollowTheCaseRuleBothWays) {
  const std::pair<const char*, const char*> cases[] = {
      {"id", "id"},
      {"isFavorite", "is_favorite"},
      {"createdByAvatar", "created_by_avatar"},
      {"localModifiedAt", "local_modified_at"},
      {"openProjectIds", "open_project_ids"},
      {"uiOrder", "ui_order"},
  };
  for (const auto& [field, column] : cases) {
    // Each pair is tested in both directions, because a rule that works one way may lose
    // information on the way back.
    EXPECT_EQ(toRemoteColumn(field), column);
    EXPECT_EQ(toLocalField(column), field);
  }
  // Every field of every collection survives the trip to a column and back.
  for (std::string_view table : remoteTableOrder()) {
    // The names come from the collections themselves, so a newly added field is tested here
    // without extending the list above.
    for (const std::string& field : collectionFields(table)) {
      EXPECT_EQ(toLocalField(toRemoteColumn(field)), field) << table;
    }
  }
}

TEST(RemoteMapping, TablesArePushedParentsFirst) {
  auto order = remoteTableOrder();
  ASSERT_EQ(order.size(), 12u);
  EXPECT_EQ(order.front(), "profiles");
  EXPECT_EQ(order.back(), "user_preferences");
  // A smaller index means pushed earlier. Scripts refer to projects and the tables below to
  // scripts, so the row referred to must already be there.
  EXPECT_LT(*remoteTableIndex("projects"), *remoteTableIndex("scripts"));
  for (const char* child : {"script_metadata", "scenes", "outlines", "characters", "locations",
                            "props", "notes", "script_versions"}) {
    EXPECT_LT(*remoteTableIndex("scripts"), *remoteTableIndex(child)) << child;
  }
  EXPECT_FALSE(isRemoteTable("sync_queue"));
  // profiles has a place in the push order but no local collection, which gives an empty field
  // list instead of an error.
  EXPECT_TRUE(collectionFields("profiles").empty());
}

TEST(RemoteMapping, RecordBecomesRowWithoutLocalOnlyFieldsAndKeepsNulls) {
  Json record = {{"id", "note-1"},
                 {"isFavorite", true},
                 {"createdByAvatar", "a.png"},
                 {"_meta", {{"lwt", 1}}},
                 {"_rev", "1-a"},
                 {"syncStatus", "pending"},
                 {"isDeleted", false},
                 {"remoteModifiedAt", 5},
                 {"localModifiedAt", 1700000000123},
                 {"deletedAt", nullptr},
                 {"sceneIds", {"scene-a", "scene-b"}},
                 {"content", "\xe1\x88\xb4\xe1\x88\xb5"}};
  Json row = mapRecordToRow(record);
  // Five fields are gone: _meta, _rev, syncStatus, isDeleted and remoteModifiedAt. localModifiedAt
  // is kept despite its name, the null in deletedAt is sent as a null, and the non-ASCII text
  // passes through byte for byte.
  Json expected = {{"id", "note-1"},
                   {"is_favorite", true},
                   {"created_by_avatar", "a.png"},
                   {"local_modified_at", 1700000000123},
                   {"deleted_at", nullptr},
                   {"scene_ids", {"scene-a", "scene-b"}},
                   {"content", "\xe1\x88\xb4\xe1\x88\xb5"}};
  EXPECT_EQ(row, expected);
  // A partial record stays partial.
  EXPECT_EQ(mapRecordToRow({{"id", "v"}, {"title", "T"}}), (Json{{"id", "v"}, {"title", "T"}}));
  // Anything but an object gives an empty row and does not throw.
  EXPECT_EQ(mapRecordToRow(Json::array()), Json::object());
}

TEST(RemoteMapping, IncomingRowBecomesSyncedRecord) {
  Json row = {{"id", "project-1"},
              {"name", "Noir"},
              {"user_id", "u-1"},
              {"is_private", false},
              {"deleted_at", nullptr},
              {"local_modified_at", 1700000000000},
              {"server_updated_at", "2026-01-01T00:00:00Z"}};
  std::vector<std::string> nulls;
  auto record = mapIncomingRow("projects", row, &nulls);
  ASSERT_TRUE(record.ok()) << record.errorMessage();
  // The null deleted_at is left out of the record, server_updated_at is dropped, and syncStatus is
  // added although the row has no such column.
  Json expected = {{"id", "project-1"},       {"name", "Noir"},
                   {"userId", "u-1"},         {"isPrivate", false},
                   {"localModifiedAt", 1700000000000}, {"syncStatus", "synced"}};
  EXPECT_EQ(record.value(), expected);
  // Columns that were null are reported separately under their local names, so a caller can tell a
  // cleared field from one that was not sent.
  EXPECT_EQ(nulls, std::vector<std::string>{"deletedAt"});
}

TEST(RemoteMapping, IncomingRowWithAColumnOutsideTheSchemaIsRefused) {
  struct Case {
    const char* table;
    Json row;
    const char* error;
  };
  // user_id is accepted for projects in the test above but is no field of scripts, so the check
  // depends on the table. The column is not skipped: the whole row is refused.
  const Case cases[] = {
      {"scripts", {{"id", "script-1"}, {"title", "T"}, {"project_id", "p"}, {"user_id", "u"}},
       "Column user_id is not a field of scripts"},
      {"profiles", {{"id", "u"}, {"name", "N"}}, "No local collection for table profiles"},
      {"scenes", Json::array(), "Row of scenes is not an object"},
  };
  for (const auto& c : cases) {
    // The list of nulls is optional and left out here.
    auto record = mapIncomingRow(c.table, c.row);
    ASSERT_FALSE(record.ok()) << c.table;
    EXPECT_EQ(record.errorMessage(), c.error);
  }
}

}  // namespace
}  // namespace penlore::sync
