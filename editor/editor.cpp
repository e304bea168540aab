/*
 * Holds the document being edited and carries changes through one cycle: update runs a function on
 * a transaction, beforeFirstChange picks the undo step, commit settles selection and history, and
 * notify tells the listeners. Calls made inside a running update join it, and calls made by
 * listeners wait until the listeners are done. Undo and redo bypass transactions and apply stored
 * operations in reverse. Meanwhile dirty and removed block keys, tags and selection changes pile
 * up until takePatch hands them over and starts afresh. Commands, content loading and the delayed
 * caret restore sit on top of this.
 */
#include "editor/editor.h"

#include <algorithm>

#include "common/log.h"
#include "editor/block_text.h"
#include "editor/completion.h"
#include "editor/formatting_state.h"
#include "editor/nodes.h"
#include "editor/screenplay_commands.h"
#include "editor/stored_form.h"
#include "editor/text_editing.h"

namespace penlore::editor {

namespace {
constexpr std::string_view kHistoryMergeTag = "history-merge";
constexpr std::string_view kHistoricTag = "historic";

// Page breaks hold no text offset, so the first caret after loading goes to the first block of
// another kind.
std::optional<std::size_t> firstTextBlock(const Document& doc) {
  for (std::size_t i = 0; i < doc.size(); ++i)
    if (!isPageBreak(doc.block(i))) return i;
  return std::nullopt;
}
}  // namespace

// Named keys win over modifiers: Ctrl+Backspace gives the Backspace command, while Ctrl+B falls
// through to the modifier one. A plain letter gives an empty view.
std::string_view keyCommand(const KeyEvent& key) {
  if (key.key == "Enter") return commands::kKeyEnter;
  if (key.key == "Tab") return commands::kKeyTab;
  if (key.key == "Backspace") return commands::kKeyBackspace;
  if (key.key == "Delete") return commands::kKeyDelete;
  if (key.key == "ArrowUp") return commands::kKeyArrowUp;
  if (key.key == "ArrowDown") return commands::kKeyArrowDown;
  if (key.key == "ArrowLeft") return commands::kKeyArrowLeft;
  if (key.key == "ArrowRight") return commands::kKeyArrowRight;
  if (key.key == "Escape") return commands::kKeyEscape;
  if (key.ctrl || key.meta) return commands::kKeyModifier;
  return {};
}

Editor::Editor(common::Scheduler& scheduler, EditorOptions options)
    : scheduler_(scheduler), options_(std::move(options)) {
  // Registration order matters within a band: the Tab handler comes before the completion
  // menu's keys, so Tab keeps changing the element type while the menu is open.
  installScreenplayCommands(*this);
  installCompletion(*this);
  installCoreEditing(*this);
}

Editor::~Editor() {
  *alive_ = false;
  if (cursorTimer_) scheduler_.cancel(cursorTimer_);
}

void Editor::setEditable(bool editable) {
  editable_ = editable;
  refreshCompletion(*this);
}

// --- Updates ---------------------------------------------------------------------------------

void Editor::update(const UpdateFn& fn, std::initializer_list<std::string_view> tags,
                    HistoryMode history) {
  // A nested call joins the running transaction: its tags are added, its history mode is ignored,
  // and the outer call commits once for both. A merge tag added after the first change comes too
  // late for beforeFirstChange.
  if (current_) {
    for (auto tag : tags) current_->addTag(std::string(tag));
    fn(*current_);
    return;
  }
  if (notifying_) {
    // The tags are copied because the views need not outlive this call, which returns before fn
    // has run.
    std::vector<std::string> copy;
    for (auto tag : tags) copy.emplace_back(tag);
    queued_.push_back({fn, {std::move(copy), history}});
    return;
  }
  Transaction tx(*this, doc_, selection_, typingFormat_);
  for (auto tag : tags) tx.addTag(std::string(tag));
  currentHistory_ = history;
  selectionBefore_ = selection_;
  recording_.reset();
  // With stale keys here, recordEdit would take a block as already kept and undo would lose its
  // earlier form.
  editedInUpdate_.clear();
  current_ = &tx;
  try {
    fn(tx);
  } catch (...) {
    // Whatever the update changed before it failed is committed, so patches, history and
    // listeners stay consistent with the document; the failure goes on to the caller.
    current_ = nullptr;
    commit(tx, history);
    throw;
  }
  current_ = nullptr;
  commit(tx, history);
}

void Editor::beforeFirstChange() {
  // Called once per update, before its first change of the document: decides whether the update
  // opens a new undo step (keeping the document as it was) or joins the previous one.
  HistoryMode history = currentHistory_;
  if (current_ && current_->tags().count(std::string(kHistoryMergeTag))) history = HistoryMode::Merge;
  if (history == HistoryMode::Skip) return;
  bool merge = false;
  // With no step to join, even a merge opens one. Typing or deleting joins only when the last
  // change was of the same kind, recent enough, and left the caret where this update found it.
  if (!undo_.empty()) {
    if (history == HistoryMode::Merge) {
      merge = true;
    } else if ((history == HistoryMode::Typing || history == HistoryMode::Deleting) &&
               lastHistory_ == history &&
               scheduler_.now() - lastChangeAt_ < kHistoryMergeInterval &&
               selectionBefore_ == lastSelectionAfter_) {
      merge = true;
    }
  }
  if (!merge) {
    undo_.push_back({{}, selectionBefore_});
    if (undo_.size() > kMaxUndoSteps) undo_.pop_front();
  }
  // Taken after the possible pop_front, so it names the newest step whether that was just added or
  // is being joined.
  recording_ = undo_.size() - 1;
  // Redo steps refer to block indexes of the document they came from, so a new recorded change
  // makes them useless.
  redo_.clear();
}

void Editor::record(HistoryOp op) {
  if (recording_ && *recording_ < undo_.size()) undo_[*recording_].ops.push_back(std::move(op));
}

void Editor::recordEdit(std::size_t index) {
  // The first edit of a block in an update keeps the block as it was; later edits in the same
  // update change the copy only.
  if (!recording_ || !editedInUpdate_.insert(doc_.block(index).key).second) return;
  // Must come before the block is written to: holding this pointer makes the block shared, so
  // mutableBlock copies it and the old form stays intact here.
  record({HistoryOp::Kind::Edit, index, doc_.blockPtr(index), nullptr});
}

void Editor::commit(Transaction& tx, HistoryMode history) {
  // First, so that the comparisons below and the remembered selection use a position that exists
  // in the changed document.
  clampSelection();
  bool changed = tx.documentChanged();
  // A pending format of the next typed text lasts until the document or the selection changes.
  if (changed || !(selection_ == selectionBefore_)) typingFormat_.reset();
  if (changed) {
    ++version_;
    if (history == HistoryMode::Skip) {
      // The stored steps address blocks by index in a document that has since changed without
      // being recorded, so they can no longer be applied.
      undo_.clear();
      redo_.clear();
      lastHistory_ = HistoryMode::NewStep;
    } else {
      // A merged update leaves lastHistory_ alone, so typing can continue its step across one;
      // time and selection are still renewed.
      if (history != HistoryMode::Merge && !tx.tags().count(std::string(kHistoryMergeTag)))
        lastHistory_ = history;
      lastChangeAt_ = scheduler_.now();
      lastSelectionAfter_ = selection_;
    }
  } else if (!(selection_ == selectionBefore_)) {
    // Moving the caret ends a typing burst.
    lastHistory_ = HistoryMode::NewStep;
  }
  patchTags_.insert(tx.tags().begin(), tx.tags().end());
  if (!(selection_ == selectionBefore_)) selectionSincePatch_ = true;
  if (completionDismissed_ && (changed || !(selection_ == selectionBefore_)))
    completionDismissed_ = false;
  notify(tx.tags(), changed);
}

void Editor::notify(const std::set<std::string>& tags, bool documentChanged) {
  notifying_ = true;
  UpdateInfo info{tags, documentChanged};
  // Copies: a listener may add or remove listeners.
  auto updates = updateListeners_;
  for (auto& [id, fn] : updates) fn(info);
  if (documentChanged && !tags.count(std::string(kHistoryMergeTag))) {
    auto changes = changeListeners_;
    for (auto& [id, fn] : changes) fn(doc_, tags);
  }
  notifying_ = false;
  refreshCompletion(*this);
  while (!queued_.empty()) {
    auto [fn, rest] = std::move(queued_.front());
    queued_.erase(queued_.begin());
    auto& [tagList, history] = rest;
    Transaction tx(*this, doc_, selection_, typingFormat_);
    for (auto& tag : tagList) tx.addTag(tag);
    currentHistory_ = history;
      selectionBefore_ = selection_;
    current_ = &tx;
    fn(tx);
    current_ = nullptr;
    commit(tx, history);
  }
}

void Editor::clampSelection() {
  if (selection_.isRange()) {
    auto fix = [&](BlockPoint& p) {
      if (doc_.empty()) return false;
      // A point past the last block moves to the end of that block: with 5 blocks, block 7 becomes
      // block 4 and SIZE_MAX is cut to its length below. If either end lands on a page break, the
      // whole selection is dropped.
      if (p.block >= doc_.size()) p = {doc_.size() - 1, SIZE_MAX};
      if (isPageBreak(doc_.block(p.block))) return false;
      p.offset = std::min(p.offset, blockLength(doc_.block(p.block)));
      return true;
    };
    if (!fix(selection_.anchor) || !fix(selection_.focus)) selection_ = Selection::none();
  } else if (selection_.isNode()) {
    if (selection_.node >= doc_.size() || !isPageBreak(doc_.block(selection_.node)))
      selection_ = Selection::none();
  }
}

Editor::ListenerId Editor::addChangeListener(ChangeListener listener) {
  changeListeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

Editor::ListenerId Editor::addUpdateListener(std::function<void(const UpdateInfo&)> listener) {
  updateListeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void Editor::removeListener(ListenerId id) {
  std::erase_if(changeListeners_, [id](const auto& l) { return l.first == id; });
  std::erase_if(updateListeners_, [id](const auto& l) { return l.first == id; });
}

// --- Commands --------------------------------------------------------------------------------

Editor::ListenerId Editor::registerCommand(std::string_view command, CommandBand band,
                                           CommandHandler handler) {
  handlers_.push_back({nextListener_, std::string(command), band, std::move(handler)});
  return nextListener_++;
}

void Editor::unregisterCommand(ListenerId id) {
  std::erase_if(handlers_, [id](const Handler& h) { return h.id == id; });
}

bool Editor::dispatchCommand(std::string_view command, const CommandPayload& payload) {
  // Lower bands run first, and within a band handlers run in the order they were registered; the
  // first to return true ends the dispatch.
  for (int band = 0; band <= static_cast<int>(CommandBand::Editor); ++band) {
    // Handlers are copied, since one may register or unregister others and so reshape handlers_.
    // One removed by a neighbour in the same band is still called this time.
    std::vector<CommandHandler> matching;
    for (const auto& h : handlers_)
      if (static_cast<int>(h.band) == band && h.command == command) matching.push_back(h.fn);
    for (auto& fn : matching)
      if (fn(payload)) return true;
  }
  return false;
}

// --- History ---------------------------------------------------------------------------------

Editor::HistoryStep Editor::applyInverse(HistoryStep step) {
  HistoryStep inverse;
  inverse.selectionBefore = selection_;
  // Backwards, because each index fits the document as it stood right after that operation.
  // Inserting at 2 and then at 0 is undone by erasing 0, then 2. The inverse is filled in the
  // order applied, so walking it backwards again restores the original order.
  for (auto it = step.ops.rbegin(); it != step.ops.rend(); ++it) {
    HistoryOp& op = *it;
    switch (op.kind) {
      case HistoryOp::Kind::Edit: {
        BlockPtr current = doc_.blockPtr(op.index);
        doc_.eraseBlock(op.index);
        doc_.insertBlock(op.index, *op.block);
        // A block that reads as the front end already shows it needs no redraw.
        if (!(*current == *op.block)) markDirty(op.block->key, op.index);
        inverse.ops.push_back({HistoryOp::Kind::Edit, op.index, std::move(current), nullptr});
        break;
      }
      case HistoryOp::Kind::Insert: {
        // Insert means the step had inserted a block, so undoing it erases; the erased block is
        // kept for the way back.
        BlockPtr current = doc_.blockPtr(op.index);
        markRemoved(current->key);
        doc_.eraseBlock(op.index);
        inverse.ops.push_back({HistoryOp::Kind::Erase, op.index, std::move(current), nullptr});
        break;
      }
      case HistoryOp::Kind::Erase:
        doc_.insertBlock(op.index, *op.block);
        markDirty(op.block->key, op.index);
        inverse.ops.push_back({HistoryOp::Kind::Insert, op.index, nullptr, nullptr});
        break;
      case HistoryOp::Kind::Replace: {
        auto current = std::make_shared<Document>(doc_);
        doc_ = *op.doc;
        markDocumentDiff(*current, doc_);
        inverse.ops.push_back({HistoryOp::Kind::Replace, 0, nullptr, std::move(current)});
        break;
      }
    }
  }
  selection_ = step.selectionBefore;
  return inverse;
}

void Editor::finishHistoryMove() {
  typingFormat_.reset();
  clampSelection();
  ++version_;
  // Typing right after an undo must open its own step rather than join the one now on top.
  lastHistory_ = HistoryMode::NewStep;
  std::set<std::string> tags{std::string(kHistoricTag)};
  patchTags_.insert(tags.begin(), tags.end());
  notify(tags, true);
}

bool Editor::undo() {
  // Refused while an update or the listeners are running: both work on doc_, which this would
  // change beneath them.
  if (undo_.empty() || current_ || notifying_) return false;
  HistoryStep step = std::move(undo_.back());
  undo_.pop_back();
  redo_.push_back(applyInverse(std::move(step)));
  finishHistoryMove();
  return true;
}

bool Editor::redo() {
  if (redo_.empty() || current_ || notifying_) return false;
  HistoryStep step = std::move(redo_.back());
  redo_.pop_back();
  undo_.push_back(applyInverse(std::move(step)));
  finishHistoryMove();
  return true;
}

// --- Patches ---------------------------------------------------------------------------------

void Editor::markDirty(NodeKey key, std::size_t hint) {
  dirty_[key] = hint;
  // A key is in one set at most and the last mark wins, so a block removed and put back is sent as
  // changed.
  removed_.erase(key);
}

void Editor::markRemoved(NodeKey key) {
  dirty_.erase(key);
  removed_.insert(key);
}

void Editor::markDocumentDiff(const Document& before, const Document& after) {
  std::unordered_map<NodeKey, const Block*> old;
  old.reserve(before.size());
  for (std::size_t i = 0; i < before.size(); ++i) old[before.block(i).key] = &before.block(i);
  std::unordered_set<NodeKey> inAfter;
  inAfter.reserve(after.size());
  for (std::size_t i = 0; i < after.size(); ++i) inAfter.insert(after.block(i).key);
  // Blocks present in both versions whose order among the survivors changed have moved.
  std::unordered_map<NodeKey, NodeKey> previousSurvivor;
  NodeKey last = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    NodeKey key = before.block(i).key;
    if (!inAfter.count(key)) continue;
    previousSurvivor[key] = last;
    last = key;
  }
  last = 0;
  for (std::size_t i = 0; i < after.size(); ++i) {
    const Block& block = after.block(i);
    auto it = old.find(block.key);
    if (it == old.end()) {
      markDirty(block.key, i);
      continue;
    }
    // Moved means its nearest surviving predecessor differs; key 0 stands for none. From A B C to
    // A C B, C now follows A and B follows C, so both are marked. Removed or new neighbours do not
    // count: A X B to A N B leaves B alone.
    bool moved = previousSurvivor[block.key] != last;
    last = block.key;
    // A block copied by an edit that left it as it was needs no redraw.
    if (moved || (it->second != &block && !(*it->second == block))) markDirty(block.key, i);
    old.erase(it);
  }
  // Found blocks were erased from old above, so what is left has no place in the new document.
  for (const auto& [key, info] : old) markRemoved(key);
}

PatchSelection Editor::patchSelection() const {
  PatchSelection out;
  if (selection_.isRange() && selection_.anchor.block < doc_.size() &&
      selection_.focus.block < doc_.size()) {
    out.kind = PatchSelection::Kind::Range;
    out.anchorKey = doc_.block(selection_.anchor.block).key;
    out.anchorOffset = selection_.anchor.offset;
    out.focusKey = doc_.block(selection_.focus.block).key;
    out.focusOffset = selection_.focus.offset;
  } else if (selection_.isNode() && selection_.node < doc_.size()) {
    out.kind = PatchSelection::Kind::Node;
    out.node = doc_.block(selection_.node).key;
  }
  return out;
}

FormattingState Editor::formattingState() const {
  return computeFormattingState(doc_, selection_, typingFormat_);
}

EditorPatch Editor::takePatch() {
  EditorPatch patch;
  patch.base = patchBase_;
  patch.version = version_;
  patch.tags = std::move(patchTags_);
  patch.removed.assign(removed_.begin(), removed_.end());
  std::sort(patch.removed.begin(), patch.removed.end());
  std::vector<std::pair<std::size_t, NodeKey>> present;
  present.reserve(dirty_.size());
  // Each indexOf may scan the document, so beyond 32 keys one pass builds a full index instead.
  // Both ways leave out keys that are no longer in the document.
  if (dirty_.size() > 32) {
    std::unordered_map<NodeKey, std::size_t> index;
    index.reserve(doc_.size());
    for (std::size_t i = 0; i < doc_.size(); ++i) index[doc_.block(i).key] = i;
    for (const auto& [key, hint] : dirty_) {
      auto it = index.find(key);
      if (it != index.end()) present.emplace_back(it->second, key);
    }
  } else {
    for (const auto& [key, hint] : dirty_)
      if (auto i = doc_.indexOf(key, hint)) present.emplace_back(*i, key);
  }
  // Document order matters: when two new blocks stand side by side, the first is listed before the
  // one whose after names it. Block 0 gets no after.
  std::sort(present.begin(), present.end());
  for (const auto& [i, key] : present) {
    PatchUpsert up;
    up.key = key;
    if (i > 0) up.after = doc_.block(i - 1).key;
    up.block = doc_.blockPtr(i);
    patch.upserts.push_back(std::move(up));
  }
  patch.selection = patchSelection();
  patch.formatting = formattingState();
  patch.completion = completion_;
  patch.clipboard = std::move(clipboard_);
  patch.showOutlines = showOutlinesRequested_;
  clipboard_.reset();
  showOutlinesRequested_ = false;
  dirty_.clear();
  removed_.clear();
  patchTags_.clear();
  // The next patch builds on this version, so base and version chain from one patch to the next.
  patchBase_ = version_;
  selectionSincePatch_ = false;
  return patch;
}

bool Editor::hasUntakenChanges() const {
  // A caret move does not raise version_, so it needs its own flag.
  return version_ != patchBase_ || selectionSincePatch_ || !dirty_.empty() || !removed_.empty() ||
         !patchTags_.empty();
}

void Editor::requestShowOutlines() {
  showOutlinesRequested_ = true;
  if (options_.showOutlines) options_.showOutlines();
}

// --- Loading ---------------------------------------------------------------------------------

void Editor::loadContent(std::string_view content) {
  // Later calls return at once, also after a failed load, since loaded_ is set there too.
  if (loaded_) return;
  auto doc = readStoredDocument(content);
  if (!doc) {
    common::logError("Failed to load editor content: " + doc.errorMessage());
    // The editor stays empty and read-only, so nothing empty is ever saved over the content.
    editable_ = false;
    loaded_ = true;
    return;
  }
  update(
      [&](Transaction& tx) {
        // Skip mode keeps the load out of the history, so undo cannot return to the empty
        // document.
        tx.replaceDocument(std::move(doc.value()));
        if (auto first = firstTextBlock(tx.doc())) tx.setCaret(*first, 0);
        else tx.setSelection(Selection::none());
      },
      {"skip-initial-load"}, HistoryMode::Skip);
  loaded_ = true;
}

common::Status Editor::replaceContent(std::string_view content) {
  // Parsed before the update opens, so a failed import leaves the document as it was.
  auto doc = readStoredDocument(content);
  if (!doc) {
    common::logError("[ImportPlugin] Failed to load imported content: " + doc.errorMessage());
    return common::Status::failure(doc.errorMessage());
  }
  update([&](Transaction& tx) {
    tx.replaceDocument(std::move(doc.value()));
    if (auto first = firstTextBlock(tx.doc())) tx.setCaret(*first, 0);
    else tx.setSelection(Selection::none());
  });
  common::logInfo("[ImportPlugin] Imported content loaded into editor");
  return {};
}

void Editor::scheduleCursorRestore(std::string cursorRecord) {
  if (cursorTimer_) scheduler_.cancel(cursorTimer_);
  std::weak_ptr<bool> alive = alive_;
  cursorTimer_ = scheduler_.after(kCursorRestoreDelay, [this, alive, cursorRecord] {
    if (alive.expired()) return;
    // Cleared before restoring: the timer has fired, and 0 means none is pending.
    cursorTimer_ = 0;
    if (!cursorRecord.empty()) (void)restoreCursorPosition(cursorRecord);
  });
}

void Editor::cancelCursorRestore() {
  if (cursorTimer_) scheduler_.cancel(cursorTimer_);
  cursorTimer_ = 0;
}

common::Status Editor::restoreCursorPosition(std::string_view cursorRecord, bool reveal) {
  auto record = parseCursorPosition(cursorRecord);
  if (!record) {
    common::logError("[CursorPositionPlugin] Error parsing initial cursor position: " +
                     record.errorMessage());
    return common::Status::failure(record.errorMessage(), record.error().code);
  }
  auto range = resolveCursorPosition(doc_, *record);
  if (!range) {
    // A path that no longer leads to a node is only a warning; other failures here are errors. The
    // code goes to the caller in both cases.
    if (range.error().code == kCursorNodesNotFound)
      common::logWarning(
          "[CursorPositionPlugin] Could not restore cursor - nodes not found at saved paths");
    else
      common::logError("[CursorPositionPlugin] Failed to restore cursor position: " +
                       range.errorMessage());
    return common::Status::failure(range.errorMessage(), range.error().code);
  }
  const Selection restored = Selection::range(range->anchor, range->focus);
  if (reveal) {
    update([&](Transaction& tx) { tx.setSelection(restored); }, {kScrollIntoViewTag});
  } else {
    update([&](Transaction& tx) { tx.setSelection(restored); });
  }
  return {};
}

std::optional<CursorPosition> Editor::cursorPosition() const {
  if (!selection_.isRange()) return std::nullopt;
  return cursorPositionFromPoints(doc_, selection_.anchor, selection_.focus);
}

}  // namespace penlore::editor
