#pragma once
// Helpers over the outline headings of a document (acts, sequences, beats).

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "editor/document.h"

namespace penlore::editor {

// 3 for "### ", 2 for "## ", 1 for "# " at the start of text; nothing otherwise.
std::optional<int> outlineLevelFromPrefix(std::string_view text);

// Indices of the outline headings before the block at `index`, in document order.
std::vector<std::size_t> outlinesBefore(const Document& doc, std::size_t index);

// The level a new or changed outline heading actually gets, given the requested level and the
// outline headings before it: a sequence needs an act above it, a beat needs a sequence.
int clampOutlineLevel(int requested, const Document& doc, const std::vector<std::size_t>& before);

// The blocks after the heading at `index` up to (not including) the next outline heading of the
// same or a lower-numbered level: the half-open range [first, last).
struct BlockRange {
  std::size_t first = 0;
  std::size_t last = 0;
};
BlockRange outlineSection(const Document& doc, std::size_t index);

// Lowers by one the level of every listed outline heading above level 1 (text unchanged).
void promoteOutlines(Document& doc, const std::vector<std::size_t>& headings);

}  // namespace penlore::editor
