/*
 * Measures, splits, cuts and extends the run list of a block, and finds character and word steps
 * in its text. Offsets count UTF-16 units across the runs while the text is stored as UTF-8, so a
 * split first finds the run and then turns the rest of the offset into bytes. Edits split at the
 * offsets, move or insert whole runs or text, and finish with normalizeRuns; run indexes found
 * before that last step must not be used after it. The boundary functions work on a UTF-16 copy of
 * the text and change nothing.
 */
#include "editor/block_text.h"

#include <cwctype>

#include "common/unicode_text.h"
#include "common/utf8.h"
#include "editor/nodes.h"

namespace penlore::editor {

std::size_t runLength(const InlineNode& run) {
  if (run.kind == InlineKind::LineBreak) return 1;
  if (run.kind == InlineKind::Tab) return 1;
  return common::utf16Length(run.text);
}

std::size_t runsLength(const std::vector<InlineNode>& runs) {
  std::size_t n = 0;
  for (const auto& run : runs) n += runLength(run);
  return n;
}

std::size_t blockLength(const Block& block) { return runsLength(block.children); }

// An offset already on a boundary splits nothing, and one past the end returns runs.size(), which
// makes insertions append. With runs "abc" and "de", offset 4 lies one unit into the second, so
// the list becomes "abc", "d", "e" and the result is 2.
std::size_t splitRunsAt(std::vector<InlineNode>& runs, std::size_t offset) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (start == offset) return i;
    std::size_t length = runLength(runs[i]);
    if (offset < start + length) {
      // Only text runs and comment marks are longer than one unit, so only they split.
      InlineNode tail = runs[i];
      std::size_t cut = common::utf8OffsetOfUtf16(runs[i].text, offset - start);
      tail.text = runs[i].text.substr(cut);
      runs[i].text.resize(cut);
      // The cut moves back to the start of a surrogate pair. If the pair opens the run, as with
      // offset 1 in "🎬", the head is empty, so the whole run is put back rather than leaving an
      // empty one.
      if (runs[i].text.empty()) {
        runs[i] = std::move(tail);
        return i;
      }
      runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
      return i + 1;
    }
    start += length;
  }
  return runs.size();
}

std::vector<InlineNode> copyRunRange(const std::vector<InlineNode>& runs, std::size_t from,
                                     std::size_t to) {
  // The work is done on a copy because taking a range splits, removes and normalizes runs; the
  // caller's list stays as it was.
  std::vector<InlineNode> copy = runs;
  return takeRunRange(copy, from, to);
}

std::vector<InlineNode> takeRunRange(std::vector<InlineNode>& runs, std::size_t from,
                                     std::size_t to) {
  if (to <= from) return {};
  // Splitting at `to` only adds runs after `first`, so `first` stays valid.
  std::size_t first = splitRunsAt(runs, from);
  std::size_t end = splitRunsAt(runs, to);
  // The runs are moved out before the erase, which then removes only their emptied shells. The
  // taken runs themselves are not normalized.
  std::vector<InlineNode> taken(std::make_move_iterator(runs.begin() + static_cast<std::ptrdiff_t>(first)),
                                std::make_move_iterator(runs.begin() + static_cast<std::ptrdiff_t>(end)));
  runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(first),
             runs.begin() + static_cast<std::ptrdiff_t>(end));
  normalizeRuns(runs);
  return taken;
}

void insertRunsAt(std::vector<InlineNode>& runs, std::size_t offset, std::vector<InlineNode> add) {
  std::size_t at = splitRunsAt(runs, offset);
  runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(add.begin()),
              std::make_move_iterator(add.end()));
  normalizeRuns(runs);
}

RunLocation locateRun(const Block& block, std::size_t offset) {
  std::size_t start = 0;
  const auto& runs = block.children;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    std::size_t length = runLength(runs[i]);
    // At a shared boundary the earlier run matches first: with text runs "ab" and "cd", offset 2
    // gives run 0 at 2, not run 1 at 0. After a line break, which is not text, the run that starts
    // there is returned.
    if (offset > start && offset <= start + length && runs[i].isTextLike())
      return {i, offset - start, true};
    if (offset == start) {
      // Prefer the run that ends here when it holds text (checked above for i-1 in the previous
      // round); otherwise the run that starts here.
      return {i, 0, true};
    }
    if (offset < start + length) return {i, offset - start, true};
    start += length;
  }
  return {runs.size(), 0, false};
}

std::size_t insertTextAt(Block& block, std::size_t offset, std::string_view text,
                         std::optional<std::int64_t> format) {
  if (text.empty()) return 0;
  auto& runs = block.children;
  std::size_t added = common::utf16Length(text);
  std::size_t at = splitRunsAt(runs, offset);
  // Inside a comment mark (not at its edge) the text belongs to the mark.
  auto joins = [&](const InlineNode& run) {
    return run.isTextLike() && (!format || run.format == *format);
  };
  // A split inside a mark leaves two halves with the same comment id on either side of the offset.
  // At the edge of a mark only one side has that id, so the text goes on to the plain-text cases
  // below.
  if (at > 0 && at < runs.size() && runs[at - 1].kind == InlineKind::Comment &&
      runs[at].kind == InlineKind::Comment && runs[at - 1].commentId == runs[at].commentId &&
      joins(runs[at - 1])) {
    runs[at - 1].text += text;
    normalizeRuns(runs);
    return added;
  }
  // The run on the left is tried before the one on the right, so text typed at a format boundary
  // continues what precedes it. When a format is given, a run with another format is passed over.
  if (at > 0 && runs[at - 1].kind == InlineKind::Text && joins(runs[at - 1])) {
    runs[at - 1].text += text;
  } else if (at < runs.size() && runs[at].kind == InlineKind::Text && joins(runs[at])) {
    runs[at].text.insert(0, text);
  } else {
    std::int64_t f = format ? *format : 0;
    std::string style;
    if (!format) {
      // Without a given format, the new run takes format and style from an adjacent text-like run,
      // which may be a comment mark, left side first. With none beside it, as in an empty block,
      // the block's own text format and style apply.
      const InlineNode* neighbour = nullptr;
      if (at > 0 && runs[at - 1].isTextLike()) neighbour = &runs[at - 1];
      else if (at < runs.size() && runs[at].isTextLike()) neighbour = &runs[at];
      if (neighbour) {
        f = neighbour->format;
        style = neighbour->style;
      } else {
        f = block.textFormat;
        style = block.textStyle;
      }
    }
    InlineNode run = makeTextRun(text, f);
    run.style = style;
    runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(at), std::move(run));
  }
  normalizeRuns(runs);
  return added;
}

std::u16string blockText16(const Block& block) { return common::utf8ToUtf16(block.text()); }

namespace {
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isSpace(char16_t c) { return common::isWhiteSpace(c); }
bool isWordChar(char16_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       c == '_' || c == '\'';
  // Beyond ASCII, whatever is neither white space nor in this range counts as a word character.
  // That includes both halves of a surrogate pair, so a word boundary does not fall inside an
  // emoji.
  return !isSpace(c) && !(c >= 0x2000 && c <= 0x206F);  // general punctuation is not a word
}
}  // namespace

std::size_t previousCharacter(const Block& block, std::size_t offset) {
  if (offset == 0) return 0;
  std::u16string text = blockText16(block);
  if (offset > text.size()) return text.size();
  std::size_t prev = offset - 1;
  // Steps over two units only when both halves of the pair are there; a lone surrogate counts as
  // one character.
  if (prev > 0 && isLowSurrogate(text[prev]) && isHighSurrogate(text[prev - 1])) --prev;
  return prev;
}

std::size_t nextCharacter(const Block& block, std::size_t offset) {
  std::u16string text = blockText16(block);
  if (offset >= text.size()) return text.size();
  std::size_t next = offset + 1;
  if (next < text.size() && isHighSurrogate(text[offset]) && isLowSurrogate(text[next])) ++next;
  return next;
}

// Skips white space, then one stretch of either word characters or punctuation. In "say hello, "
// offset 11 goes to 9, just before the comma, and from there the next call goes to 4.
std::size_t previousWordBoundary(const Block& block, std::size_t offset) {
  std::u16string text = blockText16(block);
  std::size_t i = std::min(offset, text.size());
  while (i > 0 && isSpace(text[i - 1])) --i;
  if (i > 0 && isWordChar(text[i - 1])) {
    while (i > 0 && isWordChar(text[i - 1])) --i;
  } else {
    while (i > 0 && !isSpace(text[i - 1]) && !isWordChar(text[i - 1])) --i;
  }
  return i;
}

// The mirror image, with white space skipped first: in "say hello, " offset 3 passes the space and
// the word and returns 9.
std::size_t nextWordBoundary(const Block& block, std::size_t offset) {
  std::u16string text = blockText16(block);
  std::size_t i = std::min(offset, text.size());
  while (i < text.size() && isSpace(text[i])) ++i;
  if (i < text.size() && isWordChar(text[i])) {
    while (i < text.size() && isWordChar(text[i])) ++i;
  } else {
    while (i < text.size() && !isSpace(text[i]) && !isWordChar(text[i])) ++i;
  }
  return i;
}

}  // namespace penlore::editor
