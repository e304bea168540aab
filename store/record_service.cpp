/*
 * Merges changes into stored records inside a database transaction and, once that has succeeded,
 * hands the matching operation to the sync queue. The order matters: a failed write queues
 * nothing, while a failed enqueue is only logged and leaves the stored record marked "pending".
 * saveRecord and applyChanges report through a completion and may finish later, because a busy
 * database makes them schedule another attempt; deletes, field updates and loads return directly.
 * The waiting attempts share one set of timer ids, which the destructor cancels.
 */
#include "store/record_service.h"

#include <nlohmann/json.hpp>

#include <memory>

#include "common/log.h"
#include "store/database.h"
#include "store/record_change.h"
#include "store/sync_queue.h"

namespace penlore::store {

using common::Error;
using common::Result;
using common::Status;
using nlohmann::json;

namespace {

// An id that is missing or not a text comes back empty, so callers need only one test; a numeric
// id such as 7 counts as missing.
std::string idOf(const json& record) {
  if (!record.is_object()) return {};
  auto it = record.find("id");
  return (it != record.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

// The completion is optional and defaults to an empty one, so it is tested before the call.
void complete(const common::Completion<json>& done, Result<json> result) {
  if (done) done(std::move(result));
}

}  // namespace

RecordService::RecordService(Database& database, SyncQueue& queue)
    : database_(database), queue_(queue) {}

RecordService::~RecordService() {
  // Each waiting retry captures `this`, so it must be cancelled before the object goes away.
  for (auto timer : retryTimers_) database_.scheduler().cancel(timer);
}

// `attempt` counts the retries already made, whichever kind they were: an insert conflict and a
// busy database draw on the same limit. With kMaxSaveAttempts at 3, calls run with attempt 0 to 3,
// four in all, and the last one reports its error.
void RecordService::saveRecord(std::string_view collectionName, const json& record,
                               common::Completion<json> done, int attempt) {
  // An owned copy, because the retry callback can run long after the caller's view has ended.
  const std::string collection(collectionName);
  const std::string id = idOf(record);
  json saved;
  bool existed = false;
  bool insertConflict = false;

  Status status = database_.transaction([&]() -> Status {
    if (!record.is_object()) {
      return Error{"Validation failed for a document in collection " + collection +
                       ": the document must be an object",
                   kValidationError};
    }
    // The lookup shares the transaction with the write, so the merge builds on the record it is
    // about to replace.
    auto found = database_.findById(collection, id);
    if (!found) return found.error();
    json merged;
    if (*found) {
      existed = true;
      merged = std::move(**found);
      // The merge is shallow: a nested object or array in `record` replaces the stored one whole.
      // Stored {a:1, b:2} with given {b:3} becomes {a:1, b:3}; with given {b:null} the loop below
      // takes b out and leaves {a:1}.
      merged.update(record);
    } else {
      merged = record;
    }
    // A field given as null is removed (no field of a stored record holds null).
    for (auto it = record.begin(); it != record.end(); ++it) {
      if (it->is_null()) merged.erase(it.key());
    }
    // Set after the merge, so values the caller passed for these two fields are overwritten.
    merged["syncStatus"] = "pending";
    merged["localModifiedAt"] = database_.scheduler().now();
    if (existed) {
      auto written = database_.upsert(collection, merged);
      if (!written) return written.error();
    } else if (auto inserted = database_.insert(collection, merged); !inserted) {
      // Remembered outside the transaction because a conflict here means the id is now taken,
      // which the code below handles by trying again as a merge.
      insertConflict = inserted.error().code == kConflictError;
      return inserted;
    }
    // The caller and the sync queue both get the record as the database gives it back, not the
    // merged copy. Failing to read it back makes the transaction body return an error.
    auto reread = database_.findById(collection, id);
    if (!reread) return reread.error();
    if (!*reread) return Error{"Saved record " + collection + "/" + id + " could not be re-read"};
    saved = std::move(**reread);
    return {};
  });

  if (status) {
    const char* operation = (existed || attempt > 0) ? "update" : "create";
    // The queue must see `saved` before it is moved into the completion below. An enqueue error
    // does not turn the save into a failure, since the record is already written.
    if (auto queued = queue_.enqueue(collection, id, operation, &saved); !queued) {
      common::logError("[DB Service] Failed to add " + collection + "/" + id +
                       " to sync queue: " + queued.errorMessage());
    }
    complete(done, std::move(saved));
    return;
  }

  if (insertConflict && attempt < kMaxSaveAttempts) {
    common::logWarning("[DB Service] Conflict on insert for " + collection + "/" + id +
                       ", retrying as update");
    // Retried at once, without a timer: the next pass should find the record that caused the
    // conflict and merge into it.
    saveRecord(collection, record, std::move(done), attempt + 1);
    return;
  }
  if (status.error().code == kBusyError && attempt < kMaxSaveAttempts) {
    common::logWarning("[DB Service] Conflict for " + collection + "/" + id +
                       ", retrying (attempt " + std::to_string(attempt + 1) + ")");
    // The callback needs its own timer id, which is known only after the scheduler returns it, so
    // both sides share this cell. The callback must therefore not run inside the call to after().
    auto timer = std::make_shared<common::TimerId>(0);
    *timer = database_.scheduler().after(
        10 * (attempt + 1), [this, timer, collection, record, done = std::move(done), attempt] {
          // The fired timer leaves the set first, because the new attempt may add a timer of its
          // own.
          retryTimers_.erase(*timer);
          saveRecord(collection, record, done, attempt + 1);
        });
    retryTimers_.insert(*timer);
    return;
  }
  common::logError("[DB Service] Error saving to " + collection + ": " + status.errorMessage());
  complete(done, status.error());
}

// Applies the changes in order within one transaction, so an error in one of them ends the whole
// set and nothing is queued. Unlike saveRecord it always upserts, so there is no insert conflict
// to handle, and a busy database retries the complete set.
void RecordService::applyChanges(std::vector<RecordChange> changes, common::Completion<void> done, int attempt) {
  // What to enqueue once the transaction has succeeded; `data` is null for a delete.
  struct Queued {
    std::string collection;
    std::string id;
    const char* operation;
    json data;
  };
  std::vector<Queued> queued;
  // One time for the whole set, so records written together carry the same localModifiedAt.
  const common::Millis now = database_.scheduler().now();
  Status status = database_.transaction([&]() -> Status {
    // Starts empty, so entries from an earlier run of this body could not be queued twice.
    queued.clear();
    for (const RecordChange& change : changes) {
      const std::string id = idOf(change.record);
      if (change.remove) {
        auto removed = database_.remove(change.collection, id);
        if (!removed) return removed.error();
        // Removing an id that is not stored is no error, but it leaves nothing to synchronise.
        if (*removed) queued.push_back({change.collection, id, "delete", nullptr});
        continue;
      }
      if (id.empty()) return Error{"Record ID is required in " + change.collection, kValidationError};
      auto found = database_.findById(change.collection, id);
      if (!found) return found.error();
      const bool existed = found->has_value();
      json merged = existed ? std::move(**found) : json::object();
      // Dropping comes before merging, so a field named in both `drop` and `record` survives with
      // the new value. Stored {a:1, b:2}, drop b, record {b:5} gives {a:1, b:5}.
      for (const std::string& field : change.drop) merged.erase(field);
      merged.update(change.record);
      merged["syncStatus"] = "pending";
      merged["localModifiedAt"] = now;
      auto written = database_.upsert(change.collection, merged);
      if (!written) return written.error();
      // The merged record is moved away here, so this must stay after the upsert.
      queued.push_back({change.collection, id, existed ? "update" : "create", std::move(merged)});
    }
    return {};
  });
  if (status) {
    for (const Queued& q : queued) {
      // The queue takes a null pointer, not a JSON null, for a delete.
      if (auto result = queue_.enqueue(q.collection, q.id, q.operation, q.data.is_null() ? nullptr : &q.data);
          !result) {
        common::logError("[DB Service] Failed to add " + q.collection + "/" + q.id +
                         " to sync queue: " + result.errorMessage());
      }
    }
    if (done) done(Status{});
    return;
  }
  if (status.error().code == kBusyError && attempt < kMaxSaveAttempts) {
    common::logWarning("[DB Service] Conflict for " + std::to_string(changes.size()) +
                       " records, retrying (attempt " + std::to_string(attempt + 1) + ")");
    // The set and the completion move into the callback, so nothing after this point may use them;
    // the warning above reads the size first.
    auto timer = std::make_shared<common::TimerId>(0);
    *timer = database_.scheduler().after(
        10 * (attempt + 1), [this, timer, changes = std::move(changes), done = std::move(done), attempt]() mutable {
          retryTimers_.erase(*timer);
          applyChanges(std::move(changes), std::move(done), attempt + 1);
        });
    retryTimers_.insert(*timer);
    return;
  }
  common::logError("[DB Service] Error saving records: " + status.errorMessage());
  if (done) done(status.error());
}

// Success covers both a removed record and one that was not there; only a real removal is logged
// and queued.
Status RecordService::deleteRecord(std::string_view collectionName, std::string_view idText) {
  const std::string collection(collectionName);
  const std::string id(idText);
  auto removed = database_.remove(collection, id);
  if (!removed) {
    common::logError("[DB Service] Error deleting from " + collection + ": " +
                     removed.errorMessage());
    return removed.error();
  }
  if (!*removed) return {};
  common::logInfo("[DB Service] Deleted " + collection + "/" + id);
  if (auto queued = queue_.enqueue(collection, id, "delete", nullptr); !queued) {
    common::logError("[DB Service] Failed to add " + collection + "/" + id +
                     " to sync queue: " + queued.errorMessage());
  }
  return {};
}

// A refused record is reported through `done` before this returns, with the collection's own
// message, and never reaches the database.
void RecordService::saveWithId(const char* collection, const char* missingIdError,
                               const json& record, common::Completion<json> done) {
  if (idOf(record).empty()) {
    complete(done, Error{missingIdError, kValidationError});
    return;
  }
  saveRecord(collection, record, std::move(done));
}

void RecordService::saveProject(const json& record, common::Completion<json> done) {
  saveWithId("projects", "Project ID is required", record, std::move(done));
}
void RecordService::saveScript(const json& record, common::Completion<json> done) {
  saveWithId("scripts", "Script ID is required", record, std::move(done));
}
void RecordService::saveScriptMetadata(const json& record, common::Completion<json> done) {
  saveWithId("script_metadata", "Metadata ID is required", record, std::move(done));
}
void RecordService::saveCharacter(const json& record, common::Completion<json> done) {
  saveWithId("characters", "Character ID is required", record, std::move(done));
}
void RecordService::saveLocation(const json& record, common::Completion<json> done) {
  saveWithId("locations", "Location ID is required", record, std::move(done));
}
void RecordService::saveProp(const json& record, common::Completion<json> done) {
  saveWithId("props", "Prop ID is required", record, std::move(done));
}
void RecordService::saveScene(const json& record, common::Completion<json> done) {
  saveWithId("scenes", "Scene ID is required", record, std::move(done));
}
void RecordService::saveOutline(const json& record, common::Completion<json> done) {
  saveWithId("outlines", "Outline ID is required", record, std::move(done));
}
void RecordService::saveNote(const json& record, common::Completion<json> done) {
  saveWithId("notes", "Note ID is required", record, std::move(done));
}
void RecordService::saveUserPreferences(const json& record, common::Completion<json> done) {
  saveWithId("user_preferences", "Preferences ID is required", record, std::move(done));
}

// `kind` serves only the log message. A failed query and a script without records both give an
// empty list, so callers cannot tell them apart.
std::vector<json> RecordService::loadByScript(const char* collection, const char* kind,
                                              std::string_view scriptId, const char* orderBy,
                                              bool descending) {
  Query query = Query::where("scriptId", std::string(scriptId));
  // A null `orderBy` becomes an empty text, as loadScriptMetadata passes when it names no order.
  query.orderBy = orderBy ? orderBy : "";
  query.descending = descending;
  auto found = database_.find(collection, query);
  if (!found) {
    common::logError(std::string("Error loading ") + kind + ": " + found.errorMessage());
    return {};
  }
  return std::move(found).value();
}

std::vector<json> RecordService::loadScenes(std::string_view scriptId) {
  return loadByScript("scenes", "scenes", scriptId, "documentOrder", false);
}
std::vector<json> RecordService::loadOutlines(std::string_view scriptId) {
  return loadByScript("outlines", "outlines", scriptId, "documentOrder", false);
}
std::vector<json> RecordService::loadCharacters(std::string_view scriptId) {
  return loadByScript("characters", "characters", scriptId, "id", false);
}
std::vector<json> RecordService::loadLocations(std::string_view scriptId) {
  return loadByScript("locations", "locations", scriptId, "id", false);
}
std::vector<json> RecordService::loadProps(std::string_view scriptId) {
  return loadByScript("props", "props", scriptId, "id", false);
}

std::vector<json> RecordService::loadNotes(std::string_view scriptId) {
  auto notes = loadByScript("notes", "notes", scriptId, "createdAt", true);
  std::vector<json> open;
  open.reserve(notes.size());
  for (auto& note : notes) {
    auto resolved = note.find("isResolved");
    // Only a boolean true hides a note; one whose isResolved is missing, false or of another type
    // stays in the list. The order from the query is kept.
    if (resolved != note.end() && resolved->is_boolean() && resolved->get<bool>()) continue;
    open.push_back(std::move(note));
  }
  return open;
}

// If a script has several metadata records, the first one the query returns is used, with no order
// requested.
std::optional<json> RecordService::loadScriptMetadata(std::string_view scriptId) {
  auto found = loadByScript("script_metadata", "script metadata", scriptId, nullptr, false);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

// Reads, changes and writes the record in one transaction, then queues an update. A null `value`
// removes the field, and an unknown id is an error, so this never creates a record.
// `queueFullRecord` chooses between queueing the whole record and just the change;
// `stampUpdatedAt` suits only collections whose schema has an updatedAt field.
Result<json> RecordService::updateField(const char* collection, std::string_view idText,
                                        const char* field, const json* value,
                                        bool queueFullRecord, bool stampUpdatedAt) {
  const std::string id(idText);
  // Taken once, so localModifiedAt, updatedAt and the queued updatedAt agree.
  const common::Millis now = database_.scheduler().now();
  json updated;
  Status status = database_.transaction([&]() -> Status {
    auto found = database_.findById(collection, id);
    if (!found) return found.error();
    if (!*found) {
      return Error{"Record not found: " + std::string(collection) + "/" + id, kUsageError};
    }
    updated = std::move(**found);
    if (value) {
      updated[field] = *value;
    } else {
      updated.erase(field);
    }
    updated["syncStatus"] = "pending";
    updated["localModifiedAt"] = now;
    if (stampUpdatedAt) updated["updatedAt"] = now;
    auto written = database_.upsert(collection, updated);
    if (!written) return written.error();
    return {};
  });
  if (!status) {
    common::logError("[DB Service] Error updating " + std::string(collection) + "/" + id + ": " +
                     status.errorMessage());
    return status.error();
  }
  // For a note whose content becomes "Hi", the short form is {id, content: "Hi", updatedAt: now};
  // syncStatus and localModifiedAt are left out of it.
  json queued;
  if (queueFullRecord) {
    queued = updated;
  } else {
    queued = {{"id", id}};
    if (value) queued[field] = *value;
    if (stampUpdatedAt) queued["updatedAt"] = now;
  }
  if (auto result = queue_.enqueue(collection, id, "update", &queued); !result) {
    common::logError("[DB Service] Failed to add " + std::string(collection) + "/" + id +
                     " to sync queue: " + result.errorMessage());
  }
  // An enqueue failure is only logged, so the caller still gets the updated record.
  return updated;
}

// A scene need not have a color, so an empty one can remove the field.
Result<json> RecordService::updateSceneColor(std::string_view id, std::string_view color) {
  json value = std::string(color);
  return updateField("scenes", id, "color", color.empty() ? nullptr : &value, true, false);
}

Result<json> RecordService::updateOutlineColor(std::string_view id, std::string_view color) {
  json value = std::string(color);
  return updateField("outlines", id, "color", color.empty() ? nullptr : &value, true, false);
}

Result<json> RecordService::setScriptFavorite(std::string_view id, bool favorite) {
  json value = favorite;
  return updateField("scripts", id, "isFavorite", &value, true, false);
}

Result<json> RecordService::updateNoteContent(std::string_view id, std::string_view content) {
  json value = std::string(content);
  return updateField("notes", id, "content", &value, false, true);
}

// The value is always passed, so an empty color is stored as empty text here. The notes schema
// requires the field, and removing it would break that rule.
Result<json> RecordService::updateNoteColor(std::string_view id, std::string_view color) {
  json value = std::string(color);
  return updateField("notes", id, "color", &value, false, true);
}

// Versions have no updatedAt in their schema, so no such stamp is asked for.
Result<json> RecordService::updateVersionTitle(std::string_view id, std::string_view title) {
  json value = std::string(title);
  return updateField("script_versions", id, "title", &value, false, false);
}

}  // namespace penlore::store
