#include "editor/transaction.h"

#include "editor/editor.h"

namespace penlore::editor {

void Transaction::touch() {
  if (!documentChanged_) {
    editor_.beforeFirstChange();
    documentChanged_ = true;
  }
}

Block& Transaction::edit(std::size_t index) {
  touch();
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
  editor_.markDirty(key, index);
  editor_.record({Editor::HistoryOp::Kind::Insert, index, nullptr, nullptr});
  return key;
}

void Transaction::erase(std::size_t index) {
  touch();
  editor_.record({Editor::HistoryOp::Kind::Erase, index, doc_.blockPtr(index), nullptr});
  editor_.markRemoved(doc_.block(index).key);
  doc_.eraseBlock(index);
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
  auto before = std::make_shared<Document>(doc_);
  doc_ = std::move(fresh);
  editor_.markDocumentDiff(*before, doc_);
  editor_.record({Editor::HistoryOp::Kind::Replace, 0, nullptr, std::move(before)});
}

}  // namespace penlore::editor
