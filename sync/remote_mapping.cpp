/*
 * Translates between local records and remote table rows, driven by two fixed tables: the push
 * order and the field list of each collection. Outgoing records are renamed field by field without
 * a check against the field list. Incoming rows are checked strictly, and one unknown column
 * rejects the row. Both directions build a new object and leave their input unchanged.
 */
#include "sync/remote_mapping.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <map>

namespace penlore::sync {

using common::Json;

namespace {

// The position in this array is the index that remoteTableIndex() returns, so reordering it
// changes the push order. For example, projects (1) comes before scripts (2), which carry a
// projectId, and scripts before scenes (4), which carry a scriptId.
constexpr std::array<std::string_view, 12> kTableOrder = {
    "profiles", "projects",   "scripts", "script_metadata", "scenes",          "outlines",
    "characters", "locations", "props",  "notes",           "script_versions", "user_preferences"};

// localModifiedAt is not in this list, so it is sent, as local_modified_at.
constexpr std::array<std::string_view, 3> kLocalOnlyFields = {"syncStatus", "isDeleted",
                                                              "remoteModifiedAt"};

// Record fields of every synchronised collection, as its schema lists them.
const std::map<std::string, std::vector<std::string>, std::less<>>& fieldTable() {
  // Built on the first call and never freed, so the references that collectionFields() hands out
  // stay valid until the process ends.
  static const auto* table = [] {
    // Appended to every collection below, so a known collection never has an empty field list.
    const std::vector<std::string> envelope = {"syncStatus", "localModifiedAt",
                                               "remoteModifiedAt", "isDeleted"};
    const std::vector<std::string> entity = {"id", "name", "description", "color", "scriptId"};
    std::map<std::string, std::vector<std::string>, std::less<>> fields = {
        {"projects", {"id", "name", "isPrivate", "scriptIds", "userId", "deletedAt"}},
        {"scripts",
         {"id", "title", "content", "cursorPosition", "projectId", "sceneIds", "characterIds",
          "locationIds", "propIds", "isCompressed", "originalSize", "compressedSize",
          "deletedAt", "isFavorite"}},
        {"script_versions",
         {"id", "scriptId", "versionNumber", "title", "content", "cursorPosition", "createdAt",
          "createdBy", "isAutoSave", "isCompressed", "originalSize", "compressedSize",
          "sceneCount", "characterCount", "wordCount"}},
        {"script_metadata",
         {"id", "scriptId", "title", "author", "writtenBy", "basedOn", "contactInfo",
          "draftDate", "copyright"}},
        {"scenes",
         {"id", "number", "title", "excerpt", "characterIds", "color", "documentOrder",
          "scriptId"}},
        {"outlines", {"id", "level", "title", "documentOrder", "color", "scriptId"}},
        {"characters", entity},
        {"locations", entity},
        {"props", entity},
        {"notes",
         {"id", "scriptId", "sceneId", "content", "color", "inlineMarkId", "createdBy",
          "createdByName", "createdByAvatar", "createdAt", "updatedAt", "isResolved"}},
        {"user_preferences",
         {"id", "userId", "openProjectIds", "openScriptIds", "openSceneIds",
          "openCharacterIds", "openLocationIds", "openPropIds", "privateSectionOpen",
          "publicSectionOpen", "showMainSidebar", "showSceneSidebar", "mainSidebarWidth",
          "sceneSidebarWidth", "activeScriptId", "focusModeEnabled", "paginationEnabled",
          "commentingModeEnabled", "showSceneNotes", "showOutlinesInSidebar",
          "scrollSyncEnabled", "outlineVisible", "editorFontSize", "lockScriptToolbar",
          "keyboardShortcuts", "uiOrder"}},
    };
    for (auto& [name, list] : fields) {
      list.insert(list.end(), envelope.begin(), envelope.end());
      // mapIncomingRow() looks fields up with a binary search, which needs sorted lists.
      std::sort(list.begin(), list.end());
    }
    return new std::map<std::string, std::vector<std::string>, std::less<>>(std::move(fields));
  }();
  return *table;
}

// Plain ASCII ranges, so the mapping does not depend on the process locale.
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

std::span<const std::string_view> remoteTableOrder() { return kTableOrder; }

std::optional<std::size_t> remoteTableIndex(std::string_view table) {
  auto it = std::find(kTableOrder.begin(), kTableOrder.end(), table);
  if (it == kTableOrder.end()) return std::nullopt;
  return static_cast<std::size_t>(it - kTableOrder.begin());
}

bool isRemoteTable(std::string_view table) { return remoteTableIndex(table).has_value(); }

std::string toRemoteColumn(std::string_view field) {
  std::string out;
  // The extra four bytes are only a guess at the number of capitals; the string grows if there are
  // more.
  out.reserve(field.size() + 4);
  for (char c : field) {
    if (isUpper(c)) {
      out.push_back('_');
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string toLocalField(std::string_view column) {
  std::string out;
  out.reserve(column.size());
  for (std::size_t i = 0; i < column.size(); ++i) {
    // An underscore at the end, or before a digit or another underscore, is copied as it stands:
    // "a__b" becomes "a_B".
    if (column[i] == '_' && i + 1 < column.size() && isLower(column[i + 1])) {
      out.push_back(static_cast<char>(column[i + 1] - 'a' + 'A'));
      ++i;
    } else {
      out.push_back(column[i]);
    }
  }
  return out;
}

const std::vector<std::string>& collectionFields(std::string_view table) {
  // A static object, because the function returns a reference even for an unknown table.
  static const std::vector<std::string> none;
  const auto& fields = fieldTable();
  // The map's std::less<> comparator allows a lookup by string_view without building a
  // std::string.
  auto it = fields.find(table);
  return it == fields.end() ? none : it->second;
}

Json mapRecordToRow(const Json& record) {
  Json row = Json::object();
  if (!record.is_object()) return row;
  for (auto it = record.begin(); it != record.end(); ++it) {
    const std::string& field = it.key();
    if (!field.empty() && field[0] == '_') continue;
    if (std::find(kLocalOnlyFields.begin(), kLocalOnlyFields.end(), field) !=
        kLocalOnlyFields.end()) {
      continue;
    }
    row[toRemoteColumn(field)] = it.value();
  }
  return row;
}

common::Result<Json> mapIncomingRow(std::string_view table, const Json& row,
                                    std::vector<std::string>* nullFields) {
  const auto& fields = collectionFields(table);
  // An empty list can only mean that there is no collection, since every known one has at least
  // the envelope fields.
  if (fields.empty()) {
    return common::Result<Json>::failure("No local collection for table " + std::string(table));
  }
  if (!row.is_object()) {
    return common::Result<Json>::failure("Row of " + std::string(table) + " is not an object");
  }
  Json record = Json::object();
  for (auto it = row.begin(); it != row.end(); ++it) {
    const std::string& column = it.key();
    if (column == "server_updated_at") continue;
    std::string field = toLocalField(column);
    // The field list is closed, so the whole row is refused rather than stored without the column.
    if (!std::binary_search(fields.begin(), fields.end(), field)) {
      return common::Result<Json>::failure("Column " + column + " is not a field of " +
                                           std::string(table));
    }
    // A null column means the field is absent locally. The caller needs the names to erase old
    // values from a record it already has, because merging this result alone would leave them in
    // place.
    if (it.value().is_null()) {
      if (nullFields) nullFields->push_back(field);
      continue;
    }
    record[field] = it.value();
  }
  // Set last, so it replaces any sync_status value the row itself carried.
  record["syncStatus"] = "synced";
  return record;
}

}  // namespace penlore::sync
