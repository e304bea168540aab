/*
 * Connects one editor to the store: content flows in through onStoreChanged, and edits and caret
 * moves flow out through two debounced paths. Each path keeps its latest value as pending until
 * its timer or flush hands it on to the integration, and an absent pending value means there is
 * nothing to save. The callbacks capture this, so the destructor flushes, which also cancels the
 * timers, and then removes the listeners.
 */
#include "store/autosave.h"

#include "editor/cursor_position.h"
#include "editor/editor.h"
#include "editor/stored_form.h"
#include "store/edit_journal.h"
#include "store/script_integration.h"
#include "store/script_service.h"
#include "store/script_store.h"

namespace penlore::store {

ScriptAutosave::ScriptAutosave(common::Scheduler& scheduler, editor::Editor& editor,
                               std::string scriptId, ScriptStore& scripts, ScriptService& service,
                               ScriptIntegration& integration, std::shared_ptr<EditJournal> journal)
    : scheduler_(scheduler),
      editor_(editor),
      scriptId_(std::move(scriptId)),
      scripts_(scripts),
      service_(service),
      integration_(integration),
      journal_(std::move(journal)),
      contentDebounce_(scheduler, SAVE_DEBOUNCE_TIME),
      cursorDebounce_(scheduler, SAVE_DEBOUNCE_TIME) {
  changeListener_ = editor_.addChangeListener(
      [this](const editor::Document& doc, const std::set<std::string>& tags) {
        // Loading is not an edit; without this return, opening a script would journal and save
        // what was just read.
        if (tags.count("skip-initial-load")) return;
        if (journal_) journal_->record(scriptId_, doc);
        onDocumentChanged(doc, tags.count("scene-reorder") > 0);
      });
  updateListener_ = editor_.addUpdateListener([this](const editor::Editor::UpdateInfo& info) {
    // The caret the load places is not the writer's move.
    if (info.tags.count("skip-initial-load")) return;
    onUpdate(info.documentChanged);
  });
  storeObserver_ = scripts_.observe([this](const Observable::Fields& fields) {
    for (const std::string& f : fields) {
      if (f == "editorContent" || f == "importContent" || f == "activeScriptId") {
        onStoreChanged();
        return;
      }
    }
  });
  leaveHook_ = service_.addLeaveHook([this](const std::string& leaving) {
    if (leaving == scriptId_) flush();
  });
  // The content may already be in the store, in which case no notification would announce it.
  onStoreChanged();
}

ScriptAutosave::~ScriptAutosave() {
  flush();
  service_.removeLeaveHook(leaveHook_);
  scripts_.unobserve(storeObserver_);
  editor_.removeListener(changeListener_);
  editor_.removeListener(updateListener_);
}

void ScriptAutosave::onStoreChanged() {
  if (scripts_.activeScriptId() && *scripts_.activeScriptId() != scriptId_) return;
  if (!contentLoaded_ && scripts_.editorContent()) {
    // Set before the load, so a store notification raised during it cannot start a second one.
    contentLoaded_ = true;
    // Restoring the stored caret is no change worth saving.
    lastCursor_ = scripts_.cursorPosition();
    editor_.loadContent(*scripts_.editorContent());
    if (journal_) journal_->open(scriptId_, *scripts_.editorContent(), editor_.document());
    // The caret comes back 50 ms after the content; the stored record is the one the load put
    // into the store.
    editor_.scheduleCursorRestore(scripts_.cursorPosition().value_or(""));
  }
  if (scripts_.importContent()) {
    std::string content = *scripts_.importContent();
    (void)editor_.replaceContent(content);
    // Emptying the field keeps the next store change from importing the same content again.
    scripts_.setImportContent(std::nullopt);
  }
}

void ScriptAutosave::onDocumentChanged(const editor::Document& doc, bool sceneReorder) {
  if (sceneReorder) {
    // The reordered document already holds the earlier edits. An older pending copy left on its
    // timer would be saved later and undo the reorder.
    contentDebounce_.cancel();
    pendingContent_.reset();
    std::string content = editor::writeStoredDocument(doc);
    scripts_.setEditorContent(content);
    save(content, true);
    return;
  }
  // A copy of the document shares its blocks; it is serialised only when handed on.
  pendingContent_ = doc;
  contentDebounce_.schedule([this] { handOnContent(); });
}

void ScriptAutosave::handOnContent() {
  if (!pendingContent_) return;
  std::string content = editor::writeStoredDocument(*pendingContent_);
  pendingContent_.reset();
  // A flush can come when another script is active, and the store's content then belongs to that
  // script; the save below still names this one.
  if (scripts_.activeScriptId() == scriptId_) scripts_.setEditorContent(content);
  save(content, false);
}

void ScriptAutosave::save(const std::string& content, bool skipEntityCalc) {
  if (!journal_) {
    integration_.onEditorContentChange(content, scriptId_, skipEntityCalc);
    return;
  }
  std::uint64_t mark = journal_->saving(scriptId_, content);
  // The save may finish after this object is gone, so the callback holds its own copy of the id
  // and only a weak hold on the journal.
  std::weak_ptr<EditJournal> journal = journal_;
  integration_.onEditorContentChange(content, scriptId_, skipEntityCalc,
                                     [journal, scriptId = scriptId_, mark](common::Status saved) {
                                       auto alive = journal.lock();
                                       if (saved && alive) alive->committed(scriptId, mark);
                                     });
}

void ScriptAutosave::onUpdate(bool) {
  auto position = editor_.cursorPosition();
  if (!position) return;
  std::string record = editor::writeCursorPosition(*position);
  // An update that leaves the caret where it was does not restart the timer.
  if (record == lastCursor_) return;
  lastCursor_ = record;
  pendingCursor_ = record;
  cursorDebounce_.schedule([this] { handOnCursor(); });
}

void ScriptAutosave::handOnCursor() {
  if (!pendingCursor_) return;
  std::string record = std::move(*pendingCursor_);
  pendingCursor_.reset();
  integration_.onCursorPositionChange(record, scriptId_);
}

void ScriptAutosave::flush() {
  // Cancelling first leaves no timer to fire after the values are handed on.
  contentDebounce_.cancel();
  cursorDebounce_.cancel();
  handOnContent();
  handOnCursor();
}

}  // namespace penlore::store
