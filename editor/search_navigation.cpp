#include "editor/search_navigation.h"

#include <optional>
#include <string>

#include "common/search_text.h"
#include "common/utf8.h"
#include "editor/editor.h"
#include "editor/transaction.h"

namespace penlore::editor {

std::optional<std::size_t> searchParagraphIndex(const Document& doc, std::size_t matchIndex) {
  std::size_t number = 0;
  for (std::size_t i = 0; i < doc.size(); ++i) {
    if (doc.block(i).kind == BlockKind::PageBreak) continue;
    if (number++ == matchIndex) return i;
  }
  return std::nullopt;
}

std::optional<SearchHitTarget> selectSearchHit(Editor& editor, std::size_t matchIndex, std::string_view matchedText) {
  const auto index = searchParagraphIndex(editor.document(), matchIndex);
  if (!index) return std::nullopt;
  const Block& block = editor.document().block(*index);
  SearchHitTarget target{block.key, false};
  if (matchedText.empty()) return target;

  // The paragraph's text as search saw it: its runs' texts, line breaks adding nothing.
  std::string text;
  for (const InlineNode& run : block.children) text += run.text;
  const std::size_t at = common::searchLowerCase(text).find(common::searchLowerCase(matchedText));
  if (at == std::string::npos) return target;
  const std::size_t end = at + matchedText.size();

  // The hit in block offsets (UTF-16, line breaks counted): its start in the run that holds
  // it, its end in the run it ends in, so a hit across runs (a comment mark) is selected whole.
  std::optional<std::size_t> from;
  std::optional<std::size_t> to;
  std::size_t textPos = 0;     // bytes into `text`
  std::size_t blockUnits = 0;  // UTF-16 units into the block's text
  for (const InlineNode& run : block.children) {
    const std::size_t runEnd = textPos + run.text.size();
    const std::string_view piece(run.text);
    if (!from && !run.text.empty() && at >= textPos && at < runEnd) {
      from = blockUnits + common::utf16Length(piece.substr(0, at - textPos));
    }
    if (from && !to && end > textPos && end <= runEnd) {
      to = blockUnits + common::utf16Length(piece.substr(0, end - textPos));
    }
    textPos = runEnd;
    blockUnits += common::utf16Length(run.contribution());
  }
  if (!from || !to) return target;
  const std::size_t blockIndex = *index;
  editor.cancelCursorRestore();
  editor.update([&](Transaction& tx) { tx.setSelection(Selection::range({blockIndex, *from}, {blockIndex, *to})); });
  target.selected = true;
  return target;
}

}  // namespace penlore::editor
