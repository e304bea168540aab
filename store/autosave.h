#pragma once
// The editor's side of storage for one opened script. It loads the store's `editorContent`
// into the editor once (tagged "skip-initial-load") and restores the caret 50 ms later; it
// replaces the document when `importContent` is set; and it autosaves: a change becomes the
// pending change, handed on 2000 ms after the last one (a "scene-reorder" change at once), and
// the caret is saved 2000 ms after the last selection change. Whatever is pending is saved to
// this script when another script is activated, and when the session ends. With a journal,
// every change is journaled as it is made, and the journal hears which content each save
// committed.

#include <memory>
#include <optional>
#include <string>

#include "common/scheduler.h"
#include "editor/document.h"

namespace penlore::editor {
class Editor;
}

namespace penlore::store {

class EditJournal;
class ScriptIntegration;
class ScriptService;
class ScriptStore;

inline constexpr common::Millis SAVE_DEBOUNCE_TIME = 2000;

// One per editor instance; the workspace creates it with the editor of an opened script and
// destroys it before the editor, the service and the integration.
class ScriptAutosave {
 public:
  ScriptAutosave(common::Scheduler& scheduler, editor::Editor& editor, std::string scriptId,
                 ScriptStore& scripts, ScriptService& service, ScriptIntegration& integration,
                 std::shared_ptr<EditJournal> journal = nullptr);
  ~ScriptAutosave();  // flushes
  ScriptAutosave(const ScriptAutosave&) = delete;
  ScriptAutosave& operator=(const ScriptAutosave&) = delete;

  const std::string& scriptId() const { return scriptId_; }
  bool hasPendingContent() const { return pendingContent_.has_value(); }
  bool hasPendingCursor() const { return pendingCursor_.has_value(); }

  // Hands on the pending content and caret now (leaving the script, closing the window).
  void flush();

 private:
  void onStoreChanged();
  void onDocumentChanged(const editor::Document& doc, bool sceneReorder);
  void onUpdate(bool documentChanged);
  void handOnContent();
  void handOnCursor();
  // Saves `content` through the integration and tells the journal once it committed.
  void save(const std::string& content, bool skipEntityCalc);

  common::Scheduler& scheduler_;
  editor::Editor& editor_;
  std::string scriptId_;
  ScriptStore& scripts_;
  ScriptService& service_;
  ScriptIntegration& integration_;
  std::shared_ptr<EditJournal> journal_;

  std::optional<editor::Document> pendingContent_;
  common::Debouncer contentDebounce_;
  std::optional<std::string> pendingCursor_;
  std::optional<std::string> lastCursor_;
  common::Debouncer cursorDebounce_;

  std::uint64_t storeObserver_ = 0;
  std::uint64_t changeListener_ = 0;
  std::uint64_t updateListener_ = 0;
  std::uint64_t leaveHook_ = 0;
  bool contentLoaded_ = false;
};

}  // namespace penlore::store
