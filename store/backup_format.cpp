/*
 * Turns database records into the text of a backup file and back. On the way out, backupDocument
 * builds the JSON and encodeBackup dumps, compresses and converts it; readBackup undoes those
 * steps in reverse order and checks size, encoding, nesting and shape before it returns a record.
 * Both directions walk the table from backupCollections, so a collection's key, its database name
 * and whether it may be absent are settled in one place. Records are held in memory throughout;
 * neither the database nor the disk is touched here.
 */
#include "store/backup_format.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <set>

#include "common/json.h"
#include "common/utf8.h"
#include "store/lz_string.h"

namespace penlore::store {

using Json = nlohmann::json;

// Key and collection differ for some entries ("scriptVersions" against "script_versions"): look up
// `data` in the file by key, and BackupRecords by collection.
const std::vector<BackupCollection>& backupCollections() {
  static const std::vector<BackupCollection> list = {
      {"projects", "projects", true},          {"scripts", "scripts", true},
      {"scriptVersions", "script_versions", false}, {"scenes", "scenes", true},
      {"outlines", "outlines", false},         {"characters", "characters", true},
      {"locations", "locations", true},        {"props", "props", true},
      {"notes", "notes", false},               {"scriptMetadata", "script_metadata", false},
      {"userPreferences", "user_preferences", false},
  };
  return list;
}

// Always UTC, through gmtime_r. The division drops the milliseconds and the remainder prints them
// back: 1500 gives "1970-01-01T00:00:01.500Z".
std::string isoTime(common::Millis time) {
  const std::time_t seconds = static_cast<std::time_t>(time / 1000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(time % 1000));
  return text;
}

std::string backupFileName(common::Millis time) {
  std::string stamp = isoTime(time);
  for (char& c : stamp) {
    // Done before the extension is appended, so the extension keeps its dot.
    if (c == ':' || c == '.') c = '-';
  }
  return "penlore-backup-" + stamp + kBackupFileExtension;
}

namespace {

std::size_t countOf(const BackupRecords& records, const char* collection) {
  auto it = records.find(collection);
  return it == records.end() ? 0 : it->second.size();
}

// The version as the writer would read it: 3, or 2.5.
std::string versionText(const Json& version) {
  if (version.is_number_integer() || version.is_number_unsigned()) return version.dump();
  const double value = version.get<double>();
  // A whole number stored as a float would dump as "3.0"; this prints "3". The 1e15 bound keeps
  // the cast within the range of long long.
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
    return std::to_string(static_cast<long long>(value));
  }
  return version.dump();
}

template <typename T>
common::Result<T> failure(const char* message) {
  return common::Result<T>::failure(message);
}

}  // namespace

Json backupDocument(const BackupRecords& records, common::Millis time) {
  Json data = Json::object();
  for (const BackupCollection& entry : backupCollections()) {
    auto it = records.find(entry.collection);
    // A collection without records still gets an empty array, so each required key is present and
    // readBackup accepts the result.
    data[entry.key] = it == records.end() ? Json::array() : Json(it->second);
  }
  Json metadata = {
      {"totalProjects", countOf(records, "projects")},
      {"totalScripts", countOf(records, "scripts")},
      {"totalScenes", countOf(records, "scenes")},
      {"totalCharacters", countOf(records, "characters")},
      {"totalLocations", countOf(records, "locations")},
      {"totalProps", countOf(records, "props")},
      {"totalNotes", countOf(records, "notes")},
      {"totalVersions", countOf(records, "script_versions")},
      {"totalScriptMetadata", countOf(records, "script_metadata")},
  };
  return Json{{"version", kBackupVersion},
              {"exportedAt", isoTime(time)},
              {"appVersion", kBackupAppVersion},
              {"data", std::move(data)},
              {"metadata", std::move(metadata)}};
}

std::string encodeBackupText(std::string_view json) {
  return common::utf16ToUtf8(compressToUTF16(common::utf8ToUtf16(json)));
}

EncodedBackup encodeBackup(const Json& document) {
  EncodedBackup encoded;
  const std::string plain = document.dump();
  encoded.plainBytes = plain.size();
  encoded.fileText = encodeBackupText(plain);
  encoded.compressedBytes = encoded.fileText.size();
  if (document.contains("metadata")) {
    // Taken from the document itself, so the reported counts match those in the file. Values under
    // `metadata` must be numbers, or get throws.
    for (const auto& [key, value] : document["metadata"].items()) encoded.metadata[key] = value.get<std::size_t>();
  }
  return encoded;
}

common::Result<ParsedBackup> readBackup(std::string_view fileBytes) {
  // Checked before anything is decoded, so an oversized file costs no decompression.
  if (fileBytes.size() > kMaxBackupFileBytes) return failure<ParsedBackup>(kInvalidBackupFileError);
  if (!common::isValidUtf8(fileBytes)) return failure<ParsedBackup>(kDecompressFailedError);
  std::optional<std::u16string> plain = decompressFromUTF16(common::utf8ToUtf16(fileBytes));
  if (!plain || plain->empty()) return failure<ParsedBackup>(kDecompressFailedError);
  const std::string text = common::utf16ToUtf8(*plain);
  // Measured on the raw text, before Json::parse builds a tree from it.
  if (!common::nestingWithin(text, kMaxBackupNesting)) return failure<ParsedBackup>(kInvalidBackupFileError);
  Json document;
  try {
    document = Json::parse(text);
  } catch (const std::exception&) {
    return failure<ParsedBackup>(kInvalidBackupFileError);
  }

  if (!document.is_object()) return failure<ParsedBackup>(kInvalidBackupFormatError);
  auto version = document.find("version");
  auto data = document.find("data");
  if (version == document.end() || !version->is_number() || data == document.end() || !data->is_object()) {
    return failure<ParsedBackup>(kInvalidBackupFormatError);
  }
  for (const BackupCollection& entry : backupCollections()) {
    auto list = data->find(entry.key);
    // An absent key fails only when it is required, but a present one must be an array either way:
    // a file without "notes" passes, one with "notes": {} does not.
    if (list == data->end() ? entry.required : !list->is_array()) return failure<ParsedBackup>(kInvalidBackupFormatError);
  }
  // Compared as a double, so 2.5 is refused while 2 and 2.0 pass.
  if (version->get<double>() > kBackupVersion) {
    return common::Result<ParsedBackup>::failure("Backup version " + versionText(*version) +
                                                 " is not supported. Please update the app.");
  }

  ParsedBackup parsed;
  parsed.version = static_cast<int>(version->get<double>());
  for (const BackupCollection& entry : backupCollections()) {
    auto list = data->find(entry.key);
    // Leaves no entry in the records at all, unlike an empty list, which gets an empty one.
    if (list == data->end()) continue;
    std::vector<Json>& records = parsed.records[entry.collection];
    std::set<std::string> ids;
    for (Json& record : *list) {
      // Every record is an object with an id, once per collection.
      auto id = record.is_object() ? record.find("id") : record.end();
      // The order matters: the id is dereferenced only once the record is known to be an object
      // that has one. The insert comes last and yields false for an id already seen. `ids` starts
      // afresh for each collection, so two collections may share an id.
      if (!record.is_object() || id == record.end() || !id->is_string() || id->get_ref<const std::string&>().empty() ||
          !ids.insert(id->get<std::string>()).second) {
        return failure<ParsedBackup>(kInvalidBackupFormatError);
      }
      records.push_back(std::move(record));
    }
  }
  return parsed;
}

}  // namespace penlore::store
