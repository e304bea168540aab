#pragma once
// Version snapshots as records of `script_versions`: the word count of a stored document, the
// content prepared for a snapshot (compressed and counted, on any thread), the numbering, and
// the record operations (create through the generic save, rename as a one-field update, delete
// through the generic delete, list and read).

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/async.h"
#include "common/result.h"
#include "common/scheduler.h"
#include "store/content_manager.h"

namespace penlore::store {

class RecordService;

// Words of a stored document: the texts of its nodes under `root`, each followed by a space,
// split at runs of white space. Content that does not parse counts as 0 words.
std::size_t countWords(std::string_view content);

// What a snapshot stores of a content; pure work, safe on a worker thread.
struct PreparedVersionContent {
  CompressedContent packed;
  std::size_t wordCount = 0;
};
PreparedVersionContent prepareVersionContent(std::string_view content);

struct VersionDetails {
  std::string title;  // empty: "Version <versionNumber>"
  bool isAutoSave = false;
  std::optional<std::string> cursorPosition;
  std::string createdBy;  // empty: "unknown"
  std::size_t sceneCount = 0;
  std::size_t characterCount = 0;
};

// The record's fields as the script store keeps them: no sync envelope and no content (it is
// read from the record when a version is restored).
nlohmann::json versionSummary(const nlohmann::json& record);

class VersionRecords {
 public:
  explicit VersionRecords(RecordService& records) : records_(records) {}

  // 1 + the highest versionNumber among the script's versions, 1 when there is none or the
  // read fails.
  int nextVersionNumber(const std::string& scriptId);
  // Writes a new version through the generic save ("create" queued); `done` hears the record.
  void createVersionRecord(const std::string& scriptId, const PreparedVersionContent& content,
                           const VersionDetails& details, common::Millis now,
                           common::Completion<nlohmann::json> done);
  common::Status renameVersionRecord(const std::string& id, const std::string& title);
  common::Status deleteVersionRecord(const std::string& id);
  // The script's versions, newest createdAt first; only `fields` of each when given.
  common::Result<std::vector<nlohmann::json>> listVersions(const std::string& scriptId,
                                                           const std::vector<std::string>& fields = {});
  // The version with its content decompressed; none when it does not exist. A content that
  // cannot be decompressed is an error.
  common::Result<std::optional<nlohmann::json>> readVersion(const std::string& id);
  // Removes versions from the local database only (nothing is queued for sync).
  common::Result<std::size_t> removeLocally(const std::vector<std::string>& ids);

 private:
  RecordService& records_;
};

}  // namespace penlore::store
