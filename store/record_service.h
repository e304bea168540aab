#pragma once
// The generic record operations through which every synchronised record is written:
// saveRecord (merge with the stored record, mark it "pending", stamp `localModifiedAt`, queue
// the sync operation) and deleteRecord, the per-collection wrappers, the per-script loaders and
// the single-field updates.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/async.h"
#include "common/result.h"
#include "common/scheduler.h"

namespace penlore::store {

class Database;
class SyncQueue;

inline constexpr int kMaxSaveAttempts = 3;  // further attempts after the first

class RecordService {
 public:
  RecordService(Database& database, SyncQueue& queue);
  ~RecordService();
  RecordService(const RecordService&) = delete;
  RecordService& operator=(const RecordService&) = delete;

  // Upserts `record` into `collection`: the stored fields overwritten by the given ones (a null
  // value removes the field), with
  // syncStatus "pending" and localModifiedAt now. `done` receives the record as re-read after
  // the write. Normally it completes before returning; a save that meets another writer's lock
  // is retried after 10, 20 and 30 ms on the scheduler.
  void saveRecord(std::string_view collection, const nlohmann::json& record,
                  common::Completion<nlohmann::json> done = {}, int attempt = 0);

  // Removes the record (leaving a tombstone) and queues a "delete"; a missing id does nothing.
  common::Status deleteRecord(std::string_view collection, std::string_view id);

  // Per-collection saves; a record without an id is refused before anything is written.
  void saveProject(const nlohmann::json& record, common::Completion<nlohmann::json> done = {});
  void saveScript(const nlohmann::json& record, common::Completion<nlohmann::json> done = {});
  void saveScriptMetadata(const nlohmann::json& record,
                          common::Completion<nlohmann::json> done = {});
  void saveCharacter(const nlohmann::json& record, common::Completion<nlohmann::json> done = {});
  void saveLocation(const nlohmann::json& record, common::Completion<nlohmann::json> done = {});
  void saveProp(const nlohmann::json& record, common::Completion<nlohmann::json> done = {});
  void saveScene(const nlohmann::json& record, common::Completion<nlohmann::json> done = {});
  void saveOutline(const nlohmann::json& record, common::Completion<nlohmann::json> done = {});
  void saveNote(const nlohmann::json& record, common::Completion<nlohmann::json> done = {});
  void saveUserPreferences(const nlohmann::json& record,
                           common::Completion<nlohmann::json> done = {});

  // Per-script loaders. They never fail: a failure is logged and gives an empty result.
  std::vector<nlohmann::json> loadScenes(std::string_view scriptId);      // by documentOrder
  std::vector<nlohmann::json> loadOutlines(std::string_view scriptId);    // by documentOrder
  std::vector<nlohmann::json> loadCharacters(std::string_view scriptId);  // by id
  std::vector<nlohmann::json> loadLocations(std::string_view scriptId);   // by id
  std::vector<nlohmann::json> loadProps(std::string_view scriptId);       // by id
  // Unresolved notes, newest createdAt first.
  std::vector<nlohmann::json> loadNotes(std::string_view scriptId);
  // The script's title page record, if any.
  std::optional<nlohmann::json> loadScriptMetadata(std::string_view scriptId);

  // Single-field updates. Each marks the record "pending", stamps localModifiedAt and queues an
  // "update". An empty colour removes the field. They return the updated record.
  common::Result<nlohmann::json> updateSceneColor(std::string_view id, std::string_view color);
  common::Result<nlohmann::json> updateOutlineColor(std::string_view id, std::string_view color);
  common::Result<nlohmann::json> setScriptFavorite(std::string_view id, bool favorite);
  common::Result<nlohmann::json> updateNoteContent(std::string_view id, std::string_view content);
  common::Result<nlohmann::json> updateNoteColor(std::string_view id, std::string_view color);
  common::Result<nlohmann::json> updateVersionTitle(std::string_view id, std::string_view title);

  Database& database() const { return database_; }
  SyncQueue& queue() const { return queue_; }

 private:
  void saveWithId(const char* collection, const char* missingIdError,
                  const nlohmann::json& record, common::Completion<nlohmann::json> done);
  std::vector<nlohmann::json> loadByScript(const char* collection, const char* kind,
                                           std::string_view scriptId, const char* orderBy,
                                           bool descending);
  common::Result<nlohmann::json> updateField(const char* collection, std::string_view id,
                                             const char* field, const nlohmann::json* value,
                                             bool queueFullRecord, bool stampUpdatedAt);

  Database& database_;
  SyncQueue& queue_;
  std::set<common::TimerId> retryTimers_;
};

}  // namespace penlore::store
