#pragma once
// The workspace's open script: the current user (set by the user-change procedure), the user's
// projects, the active script with its editor, and the saving of the
// editor's changes (content 2000 ms after the last change, a "scene-reorder" at once, the caret
// 2000 ms after the last move; a pending change is written to the script it belongs to before
// another script opens and when the application closes).

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/scheduler.h"

namespace penlore::editor {
class Editor;
}
namespace penlore::store {
class ContentManager;
class Database;
class RecordService;
class SyncQueue;
}  // namespace penlore::store

namespace penlore::workspace {

class App;
using Json = nlohmann::json;

inline constexpr common::Millis kSaveDebounceMs = 2000;
inline constexpr const char* kSampleProjectName = "Your First Project";
inline constexpr const char* kSampleScriptTitle = "Untitled Screenplay";

class ScriptSession {
 public:
  // Every save is queued for sync on `queue`, the process's one sync queue.
  ScriptSession(App& app, store::Database& database, store::SyncQueue& queue);
  ~ScriptSession();
  ScriptSession(const ScriptSession&) = delete;
  ScriptSession& operator=(const ScriptSession&) = delete;

  // The current user. A change of user allows the last active script to be restored again and
  // records the open script in the new user's preferences.
  void setUser(const std::string& userId, bool anonymous);
  const std::string& userId() const { return userId_; }
  bool anonymous() const { return anonymous_; }

  // The user's projects that are not in the trash (all local projects for the anonymous user,
  // those the user owns otherwise).
  std::vector<Json> loadProjects() const;
  bool scriptExists(const std::string& scriptId) const;

  // The first-time check: with no projects, creates "Your First Project" holding "Untitled
  // Screenplay" with the sample screenplay (stored form) and opens it. Returns whether it did.
  common::Result<bool> runFirstTimeCheck(const std::string& sampleDocument);
  // Re-opens the script recorded in the user's preferences; a stored id that no longer exists
  // or fails to load is forgotten.
  void restoreLastActiveScript();

  common::Status loadAndActivateScript(const std::string& scriptId);
  // Writes the pending content and caret now.
  void flush();

  editor::Editor* editor() { return editor_.get(); }
  const std::string& activeScriptId() const { return activeScriptId_; }
  Json activeScriptJson() const;  // {"id","title","projectId","windowTitle"} or null
  Json projectsJson() const;      // [{"id","name","isPrivate","scripts":[{"id","title"}]}]

 private:
  void onDocumentChanged(bool immediately);
  void onSelectionChanged();
  common::Status saveContent(const std::string& scriptId, const std::string& content);
  common::Status saveCursor(const std::string& scriptId, const std::string& cursor);
  void storeActiveScriptInPreferences();
  void clearLastActiveScript();
  common::Status saveRecord(const char* collection, const Json& record);

  App& app_;
  store::Database& database_;
  store::SyncQueue& queue_;
  std::unique_ptr<store::ContentManager> content_;
  std::unique_ptr<store::RecordService> records_;
  std::string userId_;
  bool anonymous_ = true;
  std::string activeScriptId_;
  std::string savedCursor_;  // the active script's stored caret
  std::unique_ptr<editor::Editor> editor_;
  std::unique_ptr<common::Debouncer> contentSave_;
  std::unique_ptr<common::Debouncer> cursorSave_;
  bool restoreAttempted_ = false;
};

}  // namespace penlore::workspace
