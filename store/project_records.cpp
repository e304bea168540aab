/*
 * Moves projects and scripts between live, trashed and deleted by writing `deletedAt` or removing
 * records, and reads them back filtered by that field. Writes go through the record service,
 * except for clearing `deletedAt`, which edits the database directly and queues the sync operation
 * itself. In the multi-step operations orThrow turns a failed Result or Status into an exception,
 * so the first failure ends the work, and the catch block turns it into a logged failure. No
 * transaction spans a whole operation: steps done before a failure stay done, so the order of
 * project and scripts matters.
 */
#include "store/project_records.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

#include "common/log.h"
#include "store/content_manager.h"
#include "store/database.h"
#include "store/record_service.h"
#include "store/record_fields.h"
#include "store/sync_queue.h"

namespace penlore::store {

using common::Error;
using common::Result;
using common::Status;
using nlohmann::json;

namespace {

// Reads that the operations below cannot do without: a failure ends the operation.
template <typename T>
T orThrow(Result<T> result) {
  if (!result) throw std::runtime_error(result.errorMessage());
  return std::move(result).value();
}

void orThrow(const Status& status) {
  if (!status.ok()) throw std::runtime_error(status.errorMessage());
}


// By owner, then ascending id: the order in which the tree meets records it has no order for.
void sortByOwnerAndId(std::vector<json>& records) {
  // The id decides only between records of the same owner; records equal in both keep the order
  // they came in.
  std::stable_sort(records.begin(), records.end(), [](const json& a, const json& b) {
    const std::string ownerA = textField(a, "userId"), ownerB = textField(b, "userId");
    return ownerA != ownerB ? ownerA < ownerB : textField(a, "id") < textField(b, "id");
  });
}

// The prefix goes to the log only; the caller gets the bare message of the exception.
Status failure(const std::string& logPrefix, const std::exception& e) {
  common::logError(logPrefix + " " + e.what());
  return Status::failure(e.what());
}

}  // namespace

// A missing, null or non-numeric `deletedAt` means not trashed, and so does 0. Erasing the field
// is therefore enough to bring a record back.
bool isTrashed(const json& record) {
  auto found = record.find("deletedAt");
  return found != record.end() && found->is_number() && found->get<double>() > 0;
}

const std::vector<std::string>& scriptOwnedCollections() {
  // Built once, on the first call, so the returned reference stays valid. permanentlyDeleteScript
  // empties the collections in this order.
  static const std::vector<std::string> collections = {"scenes", "outlines", "characters", "locations", "props",
                                                       "script_versions", "notes", "script_metadata"};
  return collections;
}

ProjectRecords::ProjectRecords(RecordService& records) : records_(records) {}

namespace {

Result<json> saveNow(RecordService& records, const char* collection, const json& record) {
  std::optional<Result<json>> outcome;
  auto done = [&outcome](Result<json> result) { outcome = std::move(result); };
  if (std::string_view(collection) == "projects") {
    records.saveProject(record, done);
  } else {
    records.saveScript(record, done);
  }
  // A save that met another writer's lock is retried on the scheduler and completes later.
  if (!outcome) return record;
  return std::move(*outcome);
}

}  // namespace

Result<json> ProjectRecords::saveProject(const json& record) { return saveNow(records_, "projects", record); }

Result<json> ProjectRecords::saveScript(const json& record) { return saveNow(records_, "scripts", record); }

std::vector<json> ProjectRecords::loadProjects(const std::string& userId, bool anonymousUser) {
  auto found = records_.database().find("projects", ownedProjects(userId, anonymousUser));
  if (!found) {
    common::logError("Error loading projects: " + found.errorMessage());
    return {};
  }
  std::vector<json> live;
  // The query selects by owner only, so trashed projects are left out here. Live ones are moved
  // out of the result, which is not used again.
  for (json& project : found.value()) {
    if (!isTrashed(project)) live.push_back(std::move(project));
  }
  sortByOwnerAndId(live);
  return live;
}

std::vector<json> ProjectRecords::loadAllScripts(const std::string& projectId) {
  Query query = Query::where("projectId", projectId);
  query.orderBy = "id";
  auto found = records_.database().find("scripts", query);
  if (!found) {
    common::logError("Error loading scripts: " + found.errorMessage());
    return {};
  }
  return std::move(found).value();
}

std::vector<json> ProjectRecords::loadScripts(const std::string& projectId) {
  std::vector<json> live;
  // The loop keeps the returned list alive until it ends, so its elements can be moved out.
  for (json& script : loadAllScripts(projectId)) {
    if (!isTrashed(script)) live.push_back(std::move(script));
  }
  return live;
}

// Trashed scripts are included because deleting a project has to reach them too. Naming the fields
// keeps the script content out of the result.
Result<std::vector<json>> ProjectRecords::loadScriptHeaders(const std::string& projectId) {
  Query query = Query::where("projectId", projectId);
  query.orderBy = "id";
  return records_.database().findFields("scripts", {"id", "title", "projectId", "deletedAt"}, query);
}

Result<std::optional<json>> ProjectRecords::projectOwnerAndName(const std::string& projectId) {
  auto found = records_.database().findById("projects", projectId);
  // A failed read is an error, while an absent record is a success that holds nothing; callers
  // have to check both.
  if (!found) return found.error();
  if (!*found) return std::optional<json>();
  return std::optional<json>(json{{"name", textField(**found, "name")}, {"userId", textField(**found, "userId")}});
}

Status ProjectRecords::setDeletedAt(const char* collection, const std::string& id, double at) {
  // Hands over just the id and the time, through the same save as other changes to the record.
  auto saved = saveNow(records_, collection, json{{"id", id}, {"deletedAt", at}});
  return saved ? Status::success() : Status(saved.error());
}

Status ProjectRecords::clearDeletedAt(const char* collection, const std::string& id) {
  Database& database = records_.database();
  json restored;
  // Reading, changing and writing back share one transaction, so the whole record written is the
  // one just read.
  Status written = database.transaction([&]() -> Status {
    auto found = database.findById(collection, id);
    if (!found) return found.error();
    if (!*found) return Error{"Record not found: " + std::string(collection) + "/" + id, kUsageError};
    restored = std::move(**found);
    restored.erase("deletedAt");
    // The direct upsert does not pass through saveNow, so the sync fields are set here by hand.
    restored["syncStatus"] = "pending";
    restored["localModifiedAt"] = database.scheduler().now();
    auto upserted = database.upsert(collection, restored);
    return upserted ? Status::success() : Status(upserted.error());
  });
  if (!written.ok()) return written;
  // The explicit null clears the server's column; an absent field would leave it set.
  json queued = restored;
  queued["deletedAt"] = nullptr;
  // The local restore is already written at this point, so a queue failure is logged and the call
  // still succeeds; the record keeps its "pending" status.
  if (auto result = records_.queue().enqueue(collection, id, "update", &queued); !result.ok()) {
    common::logError("[DB Service] Failed to add " + std::string(collection) + "/" + id +
                     " to sync queue: " + result.errorMessage());
  }
  return Status::success();
}

Status ProjectRecords::softDeleteProject(const std::string& projectId) {
  try {
    Database& database = records_.database();
    // Checked before any write, so an unknown project fails without a script being touched.
    if (!orThrow(database.findById("projects", projectId))) {
      common::logError("Project " + projectId + " not found for soft delete");
      return Status::failure("Project " + projectId + " not found for soft delete");
    }
    const double now = static_cast<double>(database.scheduler().now());
    const std::vector<json> scripts = orThrow(loadScriptHeaders(projectId));
    // Scripts go first and the project last: if marking a script fails, the project is not marked
    // and stays in the tree. All of them get the same time, and scripts that were in the trash
    // already get the new one too, since the headers include them.
    for (const json& script : scripts) orThrow(setDeletedAt("scripts", textField(script, "id"), now));
    orThrow(setDeletedAt("projects", projectId, now));
    common::logInfo("Soft deleted project " + projectId + " and " + std::to_string(scripts.size()) + " scripts");
    return Status::success();
  } catch (const std::exception& e) {
    return failure("Error soft deleting project:", e);
  }
}

Status ProjectRecords::softDeleteScript(const std::string& scriptId) {
  try {
    Database& database = records_.database();
    if (!orThrow(database.findById("scripts", scriptId))) {
      common::logError("Script " + scriptId + " not found for soft delete");
      return Status::failure("Script " + scriptId + " not found for soft delete");
    }
    // Only the script is marked; its project and the other scripts stay as they are.
    orThrow(setDeletedAt("scripts", scriptId, static_cast<double>(database.scheduler().now())));
    common::logInfo("Soft deleted script " + scriptId);
    return Status::success();
  } catch (const std::exception& e) {
    return failure("Error soft deleting script:", e);
  }
}

Status ProjectRecords::restoreProject(const std::string& projectId) {
  try {
    // The project comes back first, then its trashed scripts, including those that were put in the
    // trash on their own before the project was.
    orThrow(clearDeletedAt("projects", projectId));
    std::size_t restored = 0;
    for (const json& script : loadAllScripts(projectId)) {
      // Live scripts are skipped, so they are not marked and queued for nothing. With five scripts
      // of which two are trashed, the log reports 2.
      if (!isTrashed(script)) continue;
      orThrow(clearDeletedAt("scripts", textField(script, "id")));
      ++restored;
    }
    common::logInfo("Restored project " + projectId + " and " + std::to_string(restored) + " scripts");
    return Status::success();
  } catch (const std::exception& e) {
    return failure("Error restoring project:", e);
  }
}

Result<ScriptRestore> ProjectRecords::restoreScript(const std::string& scriptId, const std::string& ownerId) {
  try {
    Database& database = records_.database();
    auto script = orThrow(database.findById("scripts", scriptId));
    if (!script) throw std::runtime_error("Script " + scriptId + " not found");
    const std::string projectId = textField(*script, "projectId");
    ScriptRestore outcome;
    // Three cases: a live project needs nothing and leaves both fields of the outcome empty; a
    // trashed one is cleared, while its other trashed scripts stay in the trash; a missing one is
    // created.
    auto project = orThrow(database.findById("projects", projectId));
    if (project && isTrashed(*project)) {
      orThrow(clearDeletedAt("projects", projectId));
      common::logInfo("Also restored parent project " + projectId);
      outcome.restoredProjectId = projectId;
    } else if (!project) {
      // The new record takes the old id, so the script's `projectId` matches it again without
      // being changed.
      auto created = saveProject(
          json{{"id", projectId}, {"name", kRecreatedProjectName}, {"isPrivate", true}, {"userId", ownerId}});
      if (!created) throw std::runtime_error(created.errorMessage());
      common::logInfo("Recreated parent project " + projectId + " for script restoration");
      outcome.recreatedProjectId = projectId;
    }
    // Comes after the project, so that a failure there leaves the script in the trash and not live
    // without a parent.
    orThrow(clearDeletedAt("scripts", scriptId));
    common::logInfo("Restored script " + scriptId);
    return outcome;
  } catch (const std::exception& e) {
    // The failure helper logs and builds a Status; its error is repacked because this method
    // returns a Result.
    return Error{failure("Error restoring script:", e).error()};
  }
}

Status ProjectRecords::permanentlyDeleteScript(const std::string& scriptId) {
  try {
    Database& database = records_.database();
    // Owned records go before the script itself. A failure half way leaves the script record in
    // place, so the deletion can be run again for what remains.
    for (const std::string& collection : scriptOwnedCollections()) {
      for (const json& owned : orThrow(database.findFields(collection, {"id"}, Query::where("scriptId", scriptId)))) {
        orThrow(records_.deleteRecord(collection, textField(owned, "id")));
      }
    }
    orThrow(records_.deleteRecord("scripts", scriptId));
    common::logInfo("Permanently deleted script " + scriptId);
    return Status::success();
  } catch (const std::exception& e) {
    return failure("Error permanently deleting script:", e);
  }
}

Status ProjectRecords::permanentlyDeleteProject(const std::string& projectId) {
  try {
    const std::vector<json> scripts = orThrow(loadScriptHeaders(projectId));
    // The headers include trashed scripts, so those are deleted too. The project record goes last;
    // for a project without scripts the loop does nothing.
    for (const json& script : scripts) orThrow(permanentlyDeleteScript(textField(script, "id")));
    orThrow(records_.deleteRecord("projects", projectId));
    common::logInfo("Permanently deleted project " + projectId + " and " + std::to_string(scripts.size()) +
                    " scripts");
    return Status::success();
  } catch (const std::exception& e) {
    return failure("Error permanently deleting project:", e);
  }
}

Status ProjectRecords::toggleFavorite(const std::string& scriptId, bool value) {
  // Sets the given value instead of flipping the stored one; the caller works out which value is
  // next.
  auto updated = records_.setScriptFavorite(scriptId, value);
  if (updated) return Status::success();
  common::logError("Error toggling favorite: " + updated.errorMessage());
  return updated.error();
}

Result<std::vector<json>> ProjectRecords::loadTrashedProjects(const std::string& userId, bool anonymousUser) {
  // The same selection as in loadProjects with the filter reversed, but a failed read is returned,
  // so the caller can tell it from an empty trash.
  auto found = records_.database().find("projects", ownedProjects(userId, anonymousUser));
  if (!found) return found.error();
  std::vector<json> trashed;
  for (json& project : found.value()) {
    if (isTrashed(project)) trashed.push_back(std::move(project));
  }
  sortByOwnerAndId(trashed);
  return trashed;
}

// Takes no user: scripts of all projects and owners are read and then filtered.
Result<std::vector<json>> ProjectRecords::loadTrashedScripts() {
  // The trash lists titles only: the content stays on disk.
  auto found = records_.database().findFields("scripts", {"id", "title", "projectId", "deletedAt"});
  if (!found) return found.error();
  std::vector<json> trashed;
  for (json& script : found.value()) {
    if (isTrashed(script)) trashed.push_back(std::move(script));
  }
  return trashed;
}

Result<std::optional<json>> ProjectRecords::loadTrashedScript(const std::string& scriptId) {
  auto found = records_.database().findById("scripts", scriptId);
  if (!found) return found.error();
  // A live script and an absent one get the same answer, a success that holds nothing.
  if (!*found || !isTrashed(**found)) {
    common::logInfo("Script " + scriptId + " is not in trash");
    return std::optional<json>();
  }
  json script = std::move(**found);
  // Changes only the returned copy; nothing is written back. The flag is cleared to match the
  // plain content, so that a reader does not decompress it a second time. Content that cannot be
  // decompressed comes back as an empty string.
  if (script.value("isCompressed", false)) {
    auto plain = decompressContent(textField(script, "content"));
    script["content"] = plain ? plain->content : std::string();
    script["isCompressed"] = false;
  }
  return std::optional<json>(std::move(script));
}

}  // namespace penlore::store
