#pragma once
// The workspace's scripts: the current user (set by the user-change procedure), the project
// tree, the open script with its editor, and the store components that save it. Opening a
// script goes through the script service (the last request wins); the editor's changes reach
// storage through the autosave (content 2000 ms after the last change, a "scene-reorder" at
// once, the caret 2000 ms after the last move) and the script integration, which also extracts
// the scenes and entities; a pending change is written to its own script before another one
// opens and when the application closes. Changes of the editor that no editor.apply request
// answered (an import, a restored caret) go to the front end as "editor.patch" events, and the
// script and project stores' changes as "store" events.

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/async.h"
#include "common/result.h"
#include "common/scheduler.h"
#include "workspace/user_change_restore.h"
#include "workspace/worker_threads.h"

namespace penlore::editor {
class Editor;
class EntityCalculator;
struct EditorOptions;
}  // namespace penlore::editor
namespace penlore::store {
class ContentManager;
class Database;
class EditJournal;
class ProjectsStore;
class RecordService;
class ScriptAutosave;
class SearchIndex;
class ScriptIntegration;
class ScriptService;
class ScriptStore;
class SyncQueue;
class VersionHistory;
}  // namespace penlore::store

namespace penlore::workspace {

class App;
class TitlePageEditor;
class PageView;
class StatisticsFeed;
class InlineComments;
class SearchWarmUp;
class UIStore;
using Json = nlohmann::json;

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
  // The UI store that keeps the user's preferences: the last active script comes from it, and a
  // newly opened script is stored with it.
  void usePreferences(UIStore* ui) { ui_ = ui; }

  // Fills the project tree for the current user (all local projects for the anonymous user,
  // those it owns otherwise; the trash left out).
  void loadProjects();
  bool scriptExists(const std::string& scriptId) const;

  // The first-time check: with no projects, creates "Your First Project" holding "Untitled
  // Screenplay" with the sample screenplay (stored form) as its stored content, and opens it.
  // Completes with whether it did, once the records are written and the script is open.
  void runFirstTimeCheck(const std::string& sampleDocument, common::Completion<bool> done);
  // Re-opens the script recorded in the user's preferences; a stored id that no longer exists
  // or fails to load is forgotten. `done` runs once it is settled.
  void restoreLastActiveScript(std::function<void()> done = {});

  // Opens a script of the tree; a later request overtakes an earlier one (which then fails
  // with "Script load cancelled").
  void loadAndActivateScript(const std::string& scriptId, common::Completion<void> done);
  // Opening a script as the writer does (from the tree, a card, a new script): it becomes the
  // tree's active item, is loaded and activated, and the script view is shown.
  void openScript(const std::string& scriptId, common::Completion<void> done);
  // Writes the pending content, caret and title page now.
  void flush();
  // Closes the open script (its pending edits written first) and clears the tree's active item.
  void closeActiveScript();
  // Closing: flushes, runs a waiting extraction at once and calls `done` once its records are
  // written (or `limitMs` passed), so the scenes on disk match the content on disk.
  void settle(std::function<void()> done, common::Millis limitMs = 3000);

  editor::Editor* editor() { return editor_.get(); }
  store::EditJournal& journal() { return *journal_; }
  const std::string& activeScriptId() const { return activeScriptId_; }
  Json activeScriptJson() const;  // {"id","title","projectId"} or null
  Json projectsJson() const;      // [{"id","name","isPrivate","scripts":[{"id","title"}]}]
  // The mirrored fields of the script and project stores, for a view that has just connected.
  Json scriptStoreJson() const;
  Json projectsStoreJson() const;
  store::ScriptStore& scripts() { return *scripts_; }
  // The page view's starts of the open editor's document.
  PageView& pageView() { return *pageView_; }
  const store::ScriptStore& scripts() const { return *scripts_; }
  store::ScriptIntegration& integration() { return *integration_; }
  // Hears the open script's editor: the new one once its content is loaded, none before the
  // current one goes away.
  using EditorObserverId = std::uint64_t;
  EditorObserverId observeEditor(std::function<void(editor::Editor*)> observer);
  void unobserveEditor(EditorObserverId id);
  store::ProjectsStore& projects() { return *projects_; }
  // The open script's title page: its field changes, delayed save and collapsed state.
  TitlePageEditor& titlePage() { return *titlePage_; }
  store::RecordService& records() { return *records_; }
  store::ScriptService& scriptService() { return *service_; }
  store::Database& database() { return database_; }
  // The scripts' texts as search keeps them between searches.
  store::SearchIndex& searchIndex() { return *searchIndex_; }
  // Prepares the scripts' texts for search from the moment the user's projects are loaded.
  SearchWarmUp& searchWarmUp() { return *searchWarmUp_; }
  InlineComments& comments() { return *comments_; }
  // The open script's statistics, sent while the statistics dialog watches them.
  StatisticsFeed& statistics() { return *statistics_; }
  // The open script's version history: snapshots, restore, automatic versions.
  store::VersionHistory& versions() { return *versions_; }

 private:
  LastScriptHooks restoreHooks();
  void openEditor(const std::string& scriptId);
  void saveJournaledScripts();
  editor::EditorOptions editorOptions();
  void forwardPatchSoon();
  bool writing() const;
  void waitUntilWritten(std::function<void()> done, common::Millis deadline);
  void forwardStores();
  void storeActiveScriptInPreferences();
  void clearLastActiveScript();
  // The generic save; `done` hears the outcome once the write committed (or failed).
  void saveRecord(const char* collection, const Json& record, common::Completion<void> done);
  void addSampleToTree(const std::string& projectId, const std::string& scriptId);
  void createVersionHistory();

  App& app_;
  store::Database& database_;
  // Callbacks hold it weakly; it goes first when the session closes.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Compressions of very large scripts; joined after the service has drained its saves.
  WorkerThreads compressionThreads_;
  // Search's warm-up of the scripts' texts.
  WorkerThreads searchThreads_;
  std::unique_ptr<store::ContentManager> content_;
  std::unique_ptr<store::RecordService> records_;
  std::unique_ptr<store::ScriptStore> scripts_;
  std::unique_ptr<store::ProjectsStore> projects_;
  std::unique_ptr<store::ScriptService> service_;
  std::unique_ptr<editor::EntityCalculator> calculator_;
  std::unique_ptr<store::ScriptIntegration> integration_;
  std::unique_ptr<TitlePageEditor> titlePage_;
  std::shared_ptr<std::string> cancellation_;
  std::unique_ptr<LastScriptRestore> restore_;
  std::string userId_;
  bool anonymous_ = true;
  std::string activeScriptId_;
  // The autosaves' completions hold it weakly; it is on disk before the session is gone.
  std::shared_ptr<store::EditJournal> journal_;
  std::unique_ptr<editor::Editor> editor_;
  std::unique_ptr<store::ScriptAutosave> autosave_;
  std::unique_ptr<PageView> pageView_;
  std::unique_ptr<InlineComments> comments_;
  std::unique_ptr<StatisticsFeed> statistics_;
  std::unique_ptr<store::VersionHistory> versions_;
  std::unique_ptr<store::SearchIndex> searchIndex_;
  std::unique_ptr<SearchWarmUp> searchWarmUp_;
  bool patchPosted_ = false;
  UIStore* ui_ = nullptr;
  void editorChanged(editor::Editor* editor);
  std::map<EditorObserverId, std::function<void(editor::Editor*)>> editorObservers_;
  EditorObserverId nextEditorObserver_ = 1;
  std::uint64_t scriptsObserver_ = 0;
  std::uint64_t projectsObserver_ = 0;
};

}  // namespace penlore::workspace
