#include "editor/search_navigation.h"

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

  // Walk the runs: the one holding the hit's start takes the selection, in block offsets (UTF-16,
  // line breaks counted).
  std::size_t textPos = 0;   // bytes into `text`
  std::size_t blockUnits = 0;  // UTF-16 units into the block's text
  for (const InlineNode& run : block.children) {
    const std::size_t runEnd = textPos + run.text.size();
    if (!run.text.empty() && at >= textPos && at < runEnd) {
      const std::string_view piece(run.text);
      const std::size_t from = blockUnits + common::utf16Length(piece.substr(0, at - textPos));
      const std::size_t to = blockUnits + common::utf16Length(piece.substr(0, std::min(end, runEnd) - textPos));
      const std::size_t blockIndex = *index;
      editor.update([&](Transaction& tx) { tx.setSelection(Selection::range({blockIndex, from}, {blockIndex, to})); });
      target.selected = true;
      return target;
    }
    textPos = runEnd;
    blockUnits += common::utf16Length(run.contribution());
  }
  return target;
}

}  // namespace penlore::editor
