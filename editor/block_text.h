#pragma once
// Run-level editing of one block: lengths and offsets in UTF-16 code units (a tab run and a line
// break count one unit each), splitting runs at an offset, cutting and inserting ranges of runs,
// and the character and word boundaries used by deletion.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/document.h"

namespace penlore::editor {

std::size_t runLength(const InlineNode& run);
std::size_t blockLength(const Block& block);
std::size_t runsLength(const std::vector<InlineNode>& runs);

// Splits the run that straddles `offset` so a run boundary falls there (a comment mark split
// this way gives two marks with the same comment and colour). Returns the index of the first run
// at or after the offset.
std::size_t splitRunsAt(std::vector<InlineNode>& runs, std::size_t offset);

// Copies / removes the runs covering [from, to).
std::vector<InlineNode> copyRunRange(const std::vector<InlineNode>& runs, std::size_t from,
                                     std::size_t to);
std::vector<InlineNode> takeRunRange(std::vector<InlineNode>& runs, std::size_t from,
                                     std::size_t to);
// Inserts runs at offset and merges plain runs again.
void insertRunsAt(std::vector<InlineNode>& runs, std::size_t offset, std::vector<InlineNode> add);

// Where a text point lies among the runs: the run ending at the offset when it holds text,
// else the run starting there. `index` is children.size() when the block has no run there.
struct RunLocation {
  std::size_t index = 0;
  std::size_t offsetInRun = 0;
  bool found = false;
};
RunLocation locateRun(const Block& block, std::size_t offset);

// Inserts UTF-8 text (without line breaks or tabs) at offset. With `format` given the text gets
// exactly that format; otherwise it continues the neighbouring run. Returns its UTF-16 length.
std::size_t insertTextAt(Block& block, std::size_t offset, std::string_view text,
                         std::optional<std::int64_t> format);

// Offsets one character (a whole surrogate pair) before / after offset, and the word boundaries
// that Ctrl+Backspace and Ctrl+Delete delete to.
std::size_t previousCharacter(const Block& block, std::size_t offset);
std::size_t nextCharacter(const Block& block, std::size_t offset);
std::size_t previousWordBoundary(const Block& block, std::size_t offset);
std::size_t nextWordBoundary(const Block& block, std::size_t offset);

// The block's text as UTF-16.
std::u16string blockText16(const Block& block);

}  // namespace penlore::editor
