#pragma once
// The editor core: one document and its selection, changed only through update() transactions.
// Each update carries tags; change listeners hear about every update that changed the document
// (not selection-only updates, not updates tagged "history-merge"). Key, clipboard and editing
// commands are dispatched through four priority bands (critical, high, low, then the core's own
// defaults), in registration order within a band; the first handler that reports the event as
// handled ends the dispatch. Each undo step is the list of block changes it made (the replaced
// blocks are kept, shared with the document versions that hold them), so a step costs what it
// changed, not the document's length; a typing burst with less than 1000 ms between changes is
// one step.
//
// The editor accumulates what changed since the last takePatch(), so the front end redraws
// exactly the blocks an operation touched.

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "common/result.h"
#include "common/scheduler.h"
#include "editor/cursor_position.h"
#include "editor/document.h"
#include "editor/editor_commands.h"
#include "editor/editor_patch.h"
#include "editor/selection.h"
#include "editor/transaction.h"

namespace penlore::editor {

enum class CommandBand { Critical = 0, High = 1, Low = 2, Editor = 3 };

// How an update enters the undo history.
enum class HistoryMode {
  NewStep,   // its own undo step
  Typing,    // merges with the typing before it (same block, caret where the last one ended,
             // less than 1000 ms later)
  Deleting,  // likewise for character deletion
  Merge,     // joins the previous step (the "history-merge" tag does the same)
  Skip,      // not recorded, and the history is cleared (a load)
};

struct EditorOptions {
  // The script's known character names, in order (the completion menu's options).
  std::function<std::vector<std::string>()> characters;
  // Asked to switch the outline display on (an outline was created while it was off).
  std::function<void()> showOutlines;
};

class Editor {
 public:
  static constexpr common::Millis kHistoryMergeInterval = 1000;
  static constexpr common::Millis kCursorRestoreDelay = 50;
  static constexpr std::string_view kScrollIntoViewTag = "scroll-into-view";

  explicit Editor(common::Scheduler& scheduler, EditorOptions options = {});
  ~Editor();
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  const Document& document() const { return doc_; }
  const Selection& selection() const { return selection_; }
  std::uint64_t version() const { return version_; }
  bool loaded() const { return loaded_; }
  bool editable() const { return editable_; }
  void setEditable(bool editable);
  common::Scheduler& scheduler() { return scheduler_; }
  EditorOptions& options() { return options_; }

  // --- Loading -----------------------------------------------------------------------------
  // The first load of a script's content ("" gives one empty action element with the caret in
  // it). Tagged "skip-initial-load"; the history starts empty. A failure is logged and leaves the
  // document empty; the content counts as loaded either way. Later calls do nothing.
  void loadContent(std::string_view content);
  // Restores a stored caret record 50 ms later (on the scheduler); logs what went wrong.
  void scheduleCursorRestore(std::string cursorRecord);
  // Gives up a waiting restore: a move the writer asked for (a search hit) has taken its place.
  void cancelCursorRestore();
  // Restores a caret record now; with `reveal` the update is tagged kScrollIntoViewTag, which
  // asks the view to bring the selection into sight (a restored version's caret).
  common::Status restoreCursorPosition(std::string_view cursorRecord, bool reveal = false);
  // Replaces the document with imported content (an edit like any other).
  common::Status replaceContent(std::string_view content);
  // The caret record for the current range selection; none for a node selection or none at all.
  std::optional<CursorPosition> cursorPosition() const;

  // --- Updates -----------------------------------------------------------------------------
  using UpdateFn = std::function<void(Transaction&)>;
  void update(const UpdateFn& fn, std::initializer_list<std::string_view> tags = {},
              HistoryMode history = HistoryMode::NewStep);

  using ListenerId = std::uint64_t;
  using ChangeListener = std::function<void(const Document&, const std::set<std::string>& tags)>;
  ListenerId addChangeListener(ChangeListener listener);
  struct UpdateInfo {
    const std::set<std::string>& tags;
    bool documentChanged;
  };
  // Hears every committed update, selection-only ones included.
  ListenerId addUpdateListener(std::function<void(const UpdateInfo&)> listener);
  void removeListener(ListenerId id);

  // --- Commands ----------------------------------------------------------------------------
  using CommandHandler = std::function<bool(const CommandPayload&)>;
  ListenerId registerCommand(std::string_view command, CommandBand band, CommandHandler handler);
  void unregisterCommand(ListenerId id);
  // Runs the handlers of the command band by band; true when one of them handled it.
  bool dispatchCommand(std::string_view command, const CommandPayload& payload = {});

  // --- History -----------------------------------------------------------------------------
  bool canUndo() const { return !undo_.empty(); }
  bool canRedo() const { return !redo_.empty(); }
  bool undo();
  bool redo();

  // --- Results for the front end -----------------------------------------------------------
  // Everything changed since the previous call; `handled` and clipboard are set by the caller.
  EditorPatch takePatch();
  // Whether anything (document, selection, tags) changed since the last takePatch().
  bool hasUntakenChanges() const;
  PatchSelection patchSelection() const;
  FormattingState formattingState() const;
  const CompletionState& completion() const { return completion_; }
  // The format typed text takes next (set by a format toggle at a collapsed caret).
  const std::optional<std::int64_t>& typingFormat() const { return typingFormat_; }

  // Clipboard content produced by the last copy or cut (taken into the next patch).
  void setClipboard(ClipboardContent content) { clipboard_ = std::move(content); }
  void requestShowOutlines();

  // Completion menu state (maintained after every update; see completion.h).
  void setCompletion(CompletionState state) { completion_ = std::move(state); }
  bool completionDismissed() const { return completionDismissed_; }
  void setCompletionDismissed(bool dismissed) { completionDismissed_ = dismissed; }

  // Keys are never reused within one editor.
  NodeKey allocateKey() { return nextKey_++; }

 private:
  friend class Transaction;
  // One recorded change of the block list; applying its inverse takes it back.
  struct HistoryOp {
    enum class Kind { Edit, Insert, Erase, Replace } kind;
    std::size_t index = 0;
    BlockPtr block;                  // Edit: the block before; Erase: the erased block
    std::shared_ptr<Document> doc;   // Replace: the whole document before
  };
  struct HistoryStep {
    std::vector<HistoryOp> ops;
    Selection selectionBefore;
  };
  struct Handler {
    ListenerId id;
    std::string command;
    CommandBand band;
    CommandHandler fn;
  };

  void commit(Transaction& tx, HistoryMode history);
  void beforeFirstChange();
  void markDirty(NodeKey key, std::size_t hint);
  void markRemoved(NodeKey key);
  void markDocumentDiff(const Document& before, const Document& after);
  // Takes back a step's changes (last first) and returns the step that redoes them.
  HistoryStep applyInverse(HistoryStep step);
  void record(HistoryOp op);
  void recordEdit(std::size_t index);
  void finishHistoryMove();
  void clampSelection();
  void notify(const std::set<std::string>& tags, bool documentChanged);

  common::Scheduler& scheduler_;
  EditorOptions options_;
  Document doc_;
  Selection selection_;
  std::optional<std::int64_t> typingFormat_;
  std::uint64_t version_ = 0;
  bool loaded_ = false;
  bool editable_ = true;
  NodeKey nextKey_ = 1;

  // The running update, if any (nested updates join it).
  Transaction* current_ = nullptr;
  HistoryMode currentHistory_ = HistoryMode::NewStep;
  std::optional<std::size_t> recording_;  // index in undo_ of the step the update records into
  std::unordered_set<NodeKey> editedInUpdate_;
  Selection selectionBefore_;
  bool notifying_ = false;
  std::vector<std::pair<UpdateFn, std::pair<std::vector<std::string>, HistoryMode>>> queued_;

  static constexpr std::size_t kMaxUndoSteps = 1000;
  std::deque<HistoryStep> undo_;
  std::vector<HistoryStep> redo_;
  HistoryMode lastHistory_ = HistoryMode::NewStep;
  common::Millis lastChangeAt_ = 0;
  Selection lastSelectionAfter_;

  std::vector<Handler> handlers_;
  std::vector<std::pair<ListenerId, ChangeListener>> changeListeners_;
  std::vector<std::pair<ListenerId, std::function<void(const UpdateInfo&)>>> updateListeners_;
  ListenerId nextListener_ = 1;

  std::unordered_map<NodeKey, std::size_t> dirty_;
  std::unordered_set<NodeKey> removed_;
  std::set<std::string> patchTags_;
  std::uint64_t patchBase_ = 0;
  bool selectionSincePatch_ = false;
  std::optional<ClipboardContent> clipboard_;
  bool showOutlinesRequested_ = false;

  CompletionState completion_;
  bool completionDismissed_ = false;
  common::TimerId cursorTimer_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace penlore::editor
