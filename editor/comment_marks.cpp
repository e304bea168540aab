/*
 * Puts comment marks on runs, recolours them, turns them back into text and reports which ones a
 * selection meets. The writing functions first look through the document read-only and return
 * false or 0 when there is nothing to change, so no update or tag arises; only then do they open
 * one tagged editor update and touch the affected blocks. touchedRuns decides which runs a
 * selection covers for both marking and id lookup, which keeps the two in agreement.
 */
#include "editor/comment_marks.h"

#include <algorithm>
#include <vector>

#include "common/utf8.h"
#include "editor/editor.h"
#include "editor/nodes.h"
#include "editor/scene_colors.h"

namespace penlore::editor {

namespace {

constexpr std::int64_t kDroppedFormats =
    format_bits::kBold | format_bits::kItalic | format_bits::kUnderline;

// Comment runs count as text here, so marking over an existing mark gives it the new comment id; a
// run holds one id at a time.
bool markable(const InlineNode& run) {
  return (run.isTextLike() || isTab(run)) && !run.text.empty();
}

InlineNode markOf(const InlineNode& run, std::string_view commentId, std::string_view color) {
  InlineNode mark = makeCommentMark(run.text, commentId, color);
  // Clears just those three bits: bold with strikethrough, 1 + 4 = 5, becomes 4. The dropped bits
  // are stored nowhere, so removing the mark later cannot bring bold back.
  mark.format = run.format & ~kDroppedFormats;
  mark.style = run.style;
  return mark;
}

bool holdsMarkOf(const Block& block, std::string_view commentId) {
  for (const InlineNode& run : block.children)
    if (isCommentMark(run) && run.commentId == commentId) return true;
  return false;
}

// For each block of the selection, the runs it touches (by index).
struct Touched {
  std::size_t block;
  std::vector<std::size_t> runs;
};

std::vector<Touched> touchedRuns(const Document& doc, const Selection& selection) {
  std::vector<Touched> out;
  if (!selection.isRange()) return out;
  const BlockPoint start = selection.start();
  const BlockPoint end = selection.end();
  for (std::size_t b = start.block; b <= end.block && b < doc.size(); ++b) {
    const Block& block = doc.block(b);
    if (isPageBreak(block)) continue;
    const std::size_t from = b == start.block ? start.offset : 0;
    const std::size_t to = b == end.block ? end.offset : SIZE_MAX;
    Touched touched{b, {}};
    std::size_t at = 0;
    for (std::size_t r = 0; r < block.children.size(); ++r) {
      const InlineNode& run = block.children[r];
      const std::size_t length = common::utf16Length(run.contribution());
      const std::size_t runStart = at, runEnd = at + length;
      // Advance before the markable test: a line break is never marked but still takes one unit,
      // and skipping it first would shift every later run.
      at = runEnd;
      if (!markable(run)) continue;
      // For runs abc and def, a caret at 3 hits abc alone (0 < 3 <= 3), and a caret at 0 falls to
      // the run starting there. A range from 3 to 5 hits def alone, since abc ends at 3 and merely
      // meets the edge.
      const bool hit = selection.isCollapsed()
                           ? (runStart < from && from <= runEnd) || (from == 0 && runStart == 0)
                           : runStart < to && runEnd > from;
      if (hit) touched.runs.push_back(r);
    }
    // A collapsed caret holds one run: the one before it, else the one after it.
    if (selection.isCollapsed() && touched.runs.size() > 1) touched.runs.resize(1);
    if (!touched.runs.empty()) out.push_back(std::move(touched));
  }
  return out;
}

}  // namespace

const std::vector<std::string>& commentColorNames() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const SceneColor& color : sceneColors()) out.emplace_back(color.name);
    return out;
  }();
  return names;
}

bool isCommentColorName(std::string_view name) { return isSceneColorName(name); }

bool markBlockWithComment(Editor& editor, NodeKey key, std::string_view commentId,
                          std::string_view color) {
  auto index = editor.document().indexOf(key);
  if (!index) return false;
  const Block& block = editor.document().block(*index);
  bool any = false;
  for (const InlineNode& run : block.children) any = any || markable(run);
  if (!any) return false;
  editor.update(
      [&](Transaction& tx) {
        Block& target = tx.edit(*index);
        for (InlineNode& run : target.children)
          if (markable(run)) run = markOf(run, commentId, color);
      },
      {kCommentInsertTag});
  return true;
}

bool markSelectionWithComment(Editor& editor, std::string_view commentId, std::string_view color) {
  std::vector<Touched> touched = touchedRuns(editor.document(), editor.selection());
  if (touched.empty()) return false;
  editor.update(
      [&](Transaction& tx) {
        for (const Touched& t : touched) {
          Block& target = tx.edit(t.block);
          // One run is swapped for one mark and nothing merges here, so the indexes in t.runs stay
          // right through the loop.
          for (std::size_t r : t.runs) target.children[r] = markOf(target.children[r], commentId, color);
        }
      },
      {kCommentInsertTag});
  return true;
}

std::size_t setCommentMarksColor(Editor& editor, std::string_view commentId,
                                 std::string_view color) {
  std::size_t count = 0;
  const Document& doc = editor.document();
  std::vector<std::size_t> blocks;
  // Choosing the blocks first keeps tx.edit away from those without such a mark.
  for (std::size_t b = 0; b < doc.size(); ++b)
    if (holdsMarkOf(doc.block(b), commentId)) blocks.push_back(b);
  if (blocks.empty()) return 0;
  editor.update(
      [&](Transaction& tx) {
        for (std::size_t b : blocks)
          for (InlineNode& run : tx.edit(b).children)
            if (isCommentMark(run) && run.commentId == commentId) {
              setColor(run, color);
              ++count;
            }
      },
      {kCommentColorChangeTag});
  return count;
}

std::size_t removeCommentMarks(Editor& editor, std::string_view commentId) {
  std::size_t count = 0;
  const Document& doc = editor.document();
  std::vector<std::size_t> blocks;
  for (std::size_t b = 0; b < doc.size(); ++b)
    if (holdsMarkOf(doc.block(b), commentId)) blocks.push_back(b);
  if (blocks.empty()) return 0;
  editor.update(
      [&](Transaction& tx) {
        for (std::size_t b : blocks) {
          Block& target = tx.edit(b);
          for (InlineNode& run : target.children) {
            if (!isCommentMark(run) || run.commentId != commentId) continue;
            // detail, mode and style are carried over by hand because makeTextRun is given only
            // text and format; the comment id and colour stay behind.
            InlineNode plain = makeTextRun(run.text, run.format);
            plain.detail = run.detail;
            plain.mode = run.mode;
            plain.style = run.style;
            run = std::move(plain);
            ++count;
          }
          // Waits until the loop is done, as it works on the very vector the loop walks.
          normalizeRuns(target.children);
        }
      },
      {kCommentDeleteTag});
  return count;
}

std::vector<std::string> commentIdsUnderSelection(const Editor& editor) {
  std::vector<std::string> ids;
  for (const Touched& t : touchedRuns(editor.document(), editor.selection())) {
    for (std::size_t r : t.runs) {
      const InlineNode& run = editor.document().block(t.block).children[r];
      if (isCommentMark(run) && std::find(ids.begin(), ids.end(), run.commentId) == ids.end())
        ids.push_back(run.commentId);
    }
  }
  return ids;
}

std::optional<std::string> firstCommentIdInBlock(const Block& block) {
  for (const InlineNode& run : block.children)
    if (isCommentMark(run)) return run.commentId;
  return std::nullopt;
}

}  // namespace penlore::editor
