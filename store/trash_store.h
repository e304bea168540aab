#pragma once
// TrashStore: what is in the trash — trashed projects with every script record they hold, and
// trashed scripts whose project is not in the trash — the item chosen in the Trash view and the
// read-only preview of a trashed script. Restoring and deleting for good run the record
// operation first and change the lists only when it succeeded. The preview's stored document
// stays in the core: toJson() leaves `trashedScriptContent` out. What lies above this room (the
// current user, the project tree's reload, the open script) is reached through hooks.

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "store/observable.h"

namespace penlore::store {

class ProjectRecords;
struct ScriptRestore;

// The project name a trashed script shows when its project record no longer exists.
inline constexpr const char* kDeletedProjectName = "Deleted Project";

// The Trash view's rows (`trashRows`): every trashed script, those of trashed projects with
// their project's name, the others with the name their entry kept ({id, title, projectId,
// projectName, deletedAt}), newest deletion first; a script without its own time takes its
// project's. `trashCount` is their number.
nlohmann::json trashRows(const nlohmann::json& trashedProjects, const nlohmann::json& trashedScripts);

// The read-only preview of a stored document (`trashedScriptPreview`): one {type, text} per
// block that shows text (type is the element type, "outline" or "paragraph"); empty for a
// document without text or one that cannot be read.
nlohmann::json documentPreview(const std::string& content);

class TrashStore : public Observable {
 public:
  struct Hooks {
    // The current user and whether it is this machine's anonymous user.
    std::function<std::string()> currentUserId;
    std::function<bool()> anonymousUser;
    // Reloads the project tree for the current user.
    std::function<void()> reloadProjects;
    // The open script's id (none when none), and closing it.
    std::function<std::optional<std::string>()> activeScriptId;
    std::function<void()> closeActiveScript;
  };

  TrashStore(ProjectRecords& records, Hooks hooks);
  ~TrashStore();
  TrashStore(const TrashStore&) = delete;
  TrashStore& operator=(const TrashStore&) = delete;

  static const Fields& allFields();
  // The named fields' values ({field: value}); all fields when `fields` is empty.
  nlohmann::json toJson(const Fields& fields = {}) const;

  const nlohmann::json& trashedProjects() const;
  const nlohmann::json& trashedScripts() const;
  bool isLoadingTrash() const;
  const std::optional<std::string>& selectedTrashItemId() const;
  const std::optional<std::string>& selectedTrashItemType() const;
  const std::optional<std::string>& trashedScriptContent() const;
  const std::optional<std::string>& trashedScriptTitle() const;

  // Reads the trash of the current user: its trashed projects, and the trashed scripts of its
  // other projects and of projects that no longer exist (another account's are left out; this
  // machine's anonymous user sees every local record). False (logged "Error loading trash:") when it could
  // not be read, the lists then stay as they were.
  bool loadTrash();
  common::Status restoreProject(const std::string& projectId);
  common::Result<ScriptRestore> restoreScript(const std::string& scriptId);
  common::Status permanentlyDeleteProject(const std::string& projectId);
  common::Status permanentlyDeleteScript(const std::string& scriptId);
  // Deletes every trashed project, then every trashed script, for good. A delete that failed
  // leaves its item in the trash (the trash is read again) and the whole reports failure.
  common::Status emptyTrash();
  void setSelectedTrashItem(std::optional<std::string> id, std::optional<std::string> type);
  // Fills the preview (`trashedScriptPreview`, read from the stored document); false when the
  // script is not in the trash or could not be read.
  bool loadTrashedScriptContent(const std::string& id);
  void clearTrashedScriptContent();
  // Choosing a trashed script in the Trash view: it is selected and its preview loaded.
  bool previewScript(const std::string& id);
  // Nothing chosen and no preview (the Trash view was left).
  void closePreview();
  // Empties the lists and the selection (nothing is written).
  void clearTrash();

  struct State;

 private:
  void change(const nlohmann::json& values);
  // Removes the script from both lists (a trashed project left without trashed scripts goes),
  // and clears the selection and preview if they pointed at it.
  void dropScript(const std::string& scriptId);
  void dropProject(const std::string& projectId);
  void clearSelectionOf(const std::string& id);

  ProjectRecords& records_;
  Hooks hooks_;
  std::unique_ptr<State> state_;
};

}  // namespace penlore::store
