/*
 * Carries out the changes of one editor update on the document it refers to. The changing methods
 * share one pattern: touch announces the first change, the editor is told what to record for its
 * history and which blocks to report, and the document is altered. Those that shift blocks also
 * remap the selection, which holds block indices rather than keys.
 */
#include "editor/transaction.h"

#include "editor/editor.h"

namespace penlore::editor {

// Has to run before the document is altered; the flag limits beforeFirstChange to one call per
// transaction.
void Transaction::touch() {
  if (!documentChanged_) {
    editor_.beforeFirstChange();
    documentChanged_ = true;
  }
}

// map returns a block's new index and sets its flag when the block is gone and the point belongs
// at the end of the returned one. A node selection on a lost block turns into a caret.
void Transaction::mapSelection(const std::function<std::size_t(std::size_t, bool&)>& map) {
  if (selection_.isRange()) {
    for (BlockPoint* p : {&selection_.anchor, &selection_.focus}) {
      bool toEnd = false;
      p->block = map(p->block, toEnd);
      if (toEnd) p->offset = SIZE_MAX;  // clamped to the block's length when the update ends
    }
  } else if (selection_.isNode()) {
    bool gone = false;
    selection_.node = map(selection_.node, gone);
    if (gone) selection_ = Selection::caret(selection_.node, SIZE_MAX);
  }
}

Block& Transaction::edit(std::size_t index) {
  touch();
  // Must come before the caller writes, while the block still has its old content.
  editor_.recordEdit(index);
  Block& b = doc_.mutableBlock(index);
  editor_.markDirty(b.key, index);
  return b;
}

NodeKey Transaction::insert(std::size_t index, Block block) {
  touch();
  block.key = editor_.allocateKey();
  if (index > doc_.size()) index = doc_.size();
  NodeKey key = doc_.insertBlock(index, std::move(block));
  mapSelection([index](std::size_t b, bool&) { return b >= index ? b + 1 : b; });
  editor_.markDirty(key, index);
  editor_.record({Editor::HistoryOp::Kind::Insert, index, nullptr, nullptr});
  return key;
}

void Transaction::erase(std::size_t index) {
  touch();
  // The record and the removed mark both read the block at this index, so they precede the erase.
  editor_.record({Editor::HistoryOp::Kind::Erase, index, doc_.blockPtr(index), nullptr});
  editor_.markRemoved(doc_.block(index).key);
  doc_.eraseBlock(index);
  mapSelection([index](std::size_t b, bool& toEnd) {
    if (b < index) return b;
    if (b > index) return b - 1;
    toEnd = index > 0;
    return index > 0 ? index - 1 : 0;
  });
}

void Transaction::move(std::size_t from, std::size_t to) {
  // Leaves without touch, so a move that does nothing does not count as a change.
  if (from == to || from >= doc_.size() || to >= doc_.size()) return;
  touch();
  BlockPtr block = doc_.blockPtr(from);
  editor_.record({Editor::HistoryOp::Kind::Erase, from, block, nullptr});
  doc_.eraseBlock(from);
  doc_.insertBlock(to, *block);
  // Moving 1 to 3 shifts blocks 2 and 3 down to 1 and 2; moving 3 to 1 shifts 1 and 2 up to 2 and
  // 3.
  mapSelection([from, to](std::size_t b, bool&) {
    if (b == from) return to;
    if (from < to && b > from && b <= to) return b - 1;
    if (to < from && b >= to && b < from) return b + 1;
    return b;
  });
  editor_.record({Editor::HistoryOp::Kind::Insert, to, nullptr, nullptr});
  editor_.markDirty(block->key, to);
}

void Transaction::replaceDocument(Document doc) {
  touch();
  // A replacement is a new document: every block gets a fresh key, so keys stay unique.
  Document fresh;
  fresh.root = doc.root;
  for (std::size_t i = 0; i < doc.size(); ++i) {
    Block copy = doc.block(i);
    copy.key = editor_.allocateKey();
    fresh.insertBlock(fresh.size(), std::move(copy));
  }
  // Copied before doc_ is overwritten, since both the diff and the history record need the former
  // document. The selection is not remapped here.
  auto before = std::make_shared<Document>(doc_);
  doc_ = std::move(fresh);
  editor_.markDocumentDiff(*before, doc_);
  editor_.record({Editor::HistoryOp::Kind::Replace, 0, nullptr, std::move(before)});
}

}  // namespace penlore::editor
