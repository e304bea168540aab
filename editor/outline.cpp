/*
 * Derives the heading structure from a flat list of blocks: a section is not stored but found by
 * scanning levels, and a requested level is limited by the headings above it.
 */
#include "editor/outline.h"

#include "editor/nodes.h"

namespace penlore::editor {

std::optional<int> outlineLevelFromPrefix(std::string_view text) {
  if (text.starts_with("### ")) return 3;
  if (text.starts_with("## ")) return 2;
  if (text.starts_with("# ")) return 1;
  return std::nullopt;
}

std::vector<std::size_t> outlinesBefore(const Document& doc, std::size_t index) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < index && i < doc.size(); ++i)
    if (isOutline(doc.block(i))) out.push_back(i);
  return out;
}

int clampOutlineLevel(int requested, const Document& doc, const std::vector<std::size_t>& before) {
  if (before.empty()) return 1;
  bool anyLevel1 = false;
  bool level2AfterLastLevel1 = false;
  for (std::size_t index : before) {
    int level = getOutlineLevel(doc.block(index));
    if (level == 1) {
      anyLevel1 = true;
      // A new level 1 heading starts over, so a level 2 under an earlier one no longer counts:
      // after levels 1, 2, 1 a requested 3 becomes 2.
      level2AfterLastLevel1 = false;
    } else if (level == 2 && anyLevel1) {
      level2AfterLastLevel1 = true;
    }
  }
  switch (requested) {
    case 1: return 1;
    case 2: return anyLevel1 ? 2 : 1;
    case 3:
      if (level2AfterLastLevel1) return 3;
      return anyLevel1 ? 2 : 1;
    default: return 1;
  }
}

BlockRange outlineSection(const Document& doc, std::size_t index) {
  BlockRange range{index + 1, index + 1};
  // An index past the end gives an empty range at the end of the document.
  if (index >= doc.size()) return {doc.size(), doc.size()};
  int level = getOutlineLevel(doc.block(index));
  std::size_t i = index + 1;
  for (; i < doc.size(); ++i) {
    const Block& b = doc.block(i);
    if (isOutline(b) && getOutlineLevel(b) <= level) break;
  }
  range.last = i;
  return range;
}

void promoteOutlines(Document& doc, const std::vector<std::size_t>& headings) {
  // Level 1 and unreadable levels (0) stay as they are. A heading listed twice is lowered twice,
  // so level 3 would end at 1.
  for (std::size_t index : headings) {
    if (index >= doc.size() || !isOutline(doc.block(index))) continue;
    int level = getOutlineLevel(doc.block(index));
    if (level > 1) setOutlineLevel(doc.mutableBlock(index), level - 1);
  }
}

}  // namespace penlore::editor
