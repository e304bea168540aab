#pragma once
// One update of the editor: the only way the document and the selection change. It records which
// blocks it touched and removed (by key), so the patch for the front end is built from exactly
// those blocks, and it carries the update's tags.

#include <cstddef>
#include <optional>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "editor/document.h"
#include "editor/selection.h"

namespace penlore::editor {

class Editor;

class Transaction {
 public:
  const Document& doc() const { return doc_; }
  std::size_t size() const { return doc_.size(); }
  const Block& block(std::size_t index) const { return doc_.block(index); }

  // Writable block; the block is reported as changed.
  Block& edit(std::size_t index);
  // Insert, erase and move keep the selection on the blocks it was on (a point in an erased
  // block goes to the end of the block before it).
  // Inserts a block with a fresh key (any key it carries is replaced). Returns the key.
  NodeKey insert(std::size_t index, Block block);
  void erase(std::size_t index);
  // Moves the block at `from` so that it ends up at index `to`, keeping its key.
  void move(std::size_t from, std::size_t to);
  // Makes `doc` the document (keys of blocks it shares with the current one are kept).
  void replaceDocument(Document doc);

  Selection& selection() { return selection_; }
  const Selection& selection() const { return selection_; }
  void setSelection(const Selection& selection) { selection_ = selection; }
  void setCaret(std::size_t block, std::size_t offset) { selection_ = Selection::caret(block, offset); }

  // The format the next typed text takes (a bold toggle with a collapsed selection); cleared by
  // any other change of the selection.
  std::optional<std::int64_t>& typingFormat() { return typingFormat_; }

  void addTag(std::string tag) { tags_.insert(std::move(tag)); }
  const std::set<std::string>& tags() const { return tags_; }
  bool documentChanged() const { return documentChanged_; }

 private:
  friend class Editor;
  Transaction(Editor& editor, Document& doc, Selection& selection,
              std::optional<std::int64_t>& typingFormat)
      : editor_(editor), doc_(doc), selection_(selection), typingFormat_(typingFormat) {}
  void touch();
  void mapSelection(const std::function<std::size_t(std::size_t, bool&)>& map);

  Editor& editor_;
  Document& doc_;
  Selection& selection_;
  std::optional<std::int64_t>& typingFormat_;
  std::set<std::string> tags_;
  bool documentChanged_ = false;
};

}  // namespace penlore::editor
