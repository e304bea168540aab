#pragma once
// The record operations behind the project tree and the trash: saving projects, reading a
// user's projects and a project's scripts, moving projects and scripts to the trash and back
// (`deletedAt`), deleting them for good with every record a script owns, the favourite flag, and
// reading what is in the trash. Every change marks the record "pending" and queues its sync
// operation. None of them throws: a failure is logged and returned.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "store/database.h"

namespace penlore::store {

class RecordService;

// The projects a user sees: the anonymous user of this machine every project, any other user
// those it owns.
inline Query ownedProjects(const std::string& userId, bool anonymousUser) {
  return anonymousUser ? Query{} : Query::where("userId", userId);
}

// The name and owner a script's lost project is recreated with: a name the tree can show and the
// owner restoring it, so that the restored script is visible at once.
inline constexpr const char* kRecreatedProjectName = "Restored Project";

// The collections whose records belong to a script and go with it when it is deleted for good.
const std::vector<std::string>& scriptOwnedCollections();

struct ScriptRestore {
  std::optional<std::string> restoredProjectId;   // its trashed project, restored with it
  std::optional<std::string> recreatedProjectId;  // its lost project, created again
};

class ProjectRecords {
 public:
  explicit ProjectRecords(RecordService& records);

  RecordService& records() const { return records_; }

  // The generic save of a project; a record without an id is refused ("Project ID is required").
  common::Result<nlohmann::json> saveProject(const nlohmann::json& record);
  common::Result<nlohmann::json> saveScript(const nlohmann::json& record);

  // The user's projects not in the trash (every project for this machine's anonymous user),
  // by owner and then id. A failure logs "Error loading projects:" and gives an empty list.
  std::vector<nlohmann::json> loadProjects(const std::string& userId, bool anonymousUser);
  // The project's scripts not in the trash, by id; loadAllScripts: in the trash or not.
  std::vector<nlohmann::json> loadScripts(const std::string& projectId);
  std::vector<nlohmann::json> loadAllScripts(const std::string& projectId);
  // Every script of the project, in the trash or not, as {id, title, projectId, deletedAt?}.
  common::Result<std::vector<nlohmann::json>> loadScriptHeaders(const std::string& projectId);
  // The project's {name, userId}; none when its record does not exist.
  common::Result<std::optional<nlohmann::json>> projectOwnerAndName(const std::string& projectId);

  common::Status softDeleteProject(const std::string& projectId);
  common::Status softDeleteScript(const std::string& scriptId);
  common::Status restoreProject(const std::string& projectId);
  // Restores the script, with its trashed project, or recreates the project when its record is
  // gone (private, owned by `ownerId`).
  common::Result<ScriptRestore> restoreScript(const std::string& scriptId, const std::string& ownerId);
  common::Status permanentlyDeleteScript(const std::string& scriptId);
  common::Status permanentlyDeleteProject(const std::string& projectId);
  common::Status toggleFavorite(const std::string& scriptId, bool value);

  // Trashed projects of the user (of every owner for the anonymous user), and every trashed
  // script; by owner and id, as the database returns them.
  common::Result<std::vector<nlohmann::json>> loadTrashedProjects(const std::string& userId, bool anonymousUser);
  common::Result<std::vector<nlohmann::json>> loadTrashedScripts();
  // The trashed script with its content decompressed; none when it is not in the trash.
  common::Result<std::optional<nlohmann::json>> loadTrashedScript(const std::string& scriptId);

 private:
  common::Status setDeletedAt(const char* collection, const std::string& id, double at);
  common::Status clearDeletedAt(const char* collection, const std::string& id);
  common::Status restoreProjectRecords(const std::string& projectId, std::size_t* restoredScripts);

  RecordService& records_;
};

// Whether a record is in the trash (`deletedAt` above 0).
bool isTrashed(const nlohmann::json& record);

}  // namespace penlore::store
