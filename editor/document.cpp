/*
 * Implements the copy-on-write block list behind a document. Edits go through mutableBlock,
 * insertBlock and the erase methods, which replace entries of the pointer list, so copies of the
 * document keep the blocks they had. Keys given out by insertBlock are what indexOf later turns
 * back into positions.
 */
#include "editor/document.h"

namespace penlore::editor {

std::string Block::text() const {
  std::string out;
  for (const auto& run : children) out += run.contribution();
  return out;
}

bool Block::operator==(const Block& other) const {
  return kind == other.kind && element == other.element && textFormat == other.textFormat &&
         textStyle == other.textStyle && scriptType == other.scriptType &&
         rawScriptType == other.rawScriptType && outlineLevel == other.outlineLevel &&
         rawOutlineLevel == other.rawOutlineLevel && hasOutlineLevel == other.hasOutlineLevel &&
         children == other.children;
}

Block& Document::mutableBlock(std::size_t index) {
  BlockPtr& slot = blocks_[index];
  // Any other holder of the pointer, such as an undo record, forces a copy, so that holder keeps
  // the old content.
  if (slot.use_count() > 1) slot = std::make_shared<const Block>(*slot);
  // The pointer is uniquely owned here, so handing out a writable reference is safe.
  return const_cast<Block&>(*slot);
}

NodeKey Document::insertBlock(std::size_t index, Block block) {
  // A key below nextKey_ is kept, which lets undo put a block back under its old key. A larger one
  // moves the counter past it: key 9 with nextKey_ 4 makes the next fresh key 10.
  if (block.key == 0 || block.key >= nextKey_) {
    if (block.key == 0) block.key = nextKey_++;
    else nextKey_ = block.key + 1;
  }
  NodeKey key = block.key;
  if (index > blocks_.size()) index = blocks_.size();
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(index),
                 std::make_shared<const Block>(std::move(block)));
  return key;
}

void Document::eraseBlock(std::size_t index) {
  blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(index));
}

void Document::eraseBlocks(std::size_t first, std::size_t last) {
  blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(first),
                blocks_.begin() + static_cast<std::ptrdiff_t>(last));
}

std::optional<std::size_t> Document::indexOf(NodeKey key, std::size_t hint) const {
  const std::size_t n = blocks_.size();
  if (n == 0) return std::nullopt;
  if (hint >= n) hint = n - 1;
  // Search outwards from the hint: edits usually look up blocks next to the last one touched.
  for (std::size_t distance = 0; distance < n; ++distance) {
    // With five blocks and hint 3 the order is 3, 4, 2, 1, 0.
    bool any = false;
    if (hint + distance < n) {
      any = true;
      if (blocks_[hint + distance]->key == key) return hint + distance;
    }
    if (distance > 0 && distance <= hint) {
      any = true;
      if (blocks_[hint - distance]->key == key) return hint - distance;
    }
    if (!any) break;
  }
  return std::nullopt;
}

bool Document::operator==(const Document& other) const {
  if (!(root == other.root) || blocks_.size() != other.blocks_.size()) return false;
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    // Comparing pointers first skips the deep comparison for shared blocks.
    if (blocks_[i] != other.blocks_[i] && !(*blocks_[i] == *other.blocks_[i])) return false;
  }
  return true;
}

}  // namespace penlore::editor
