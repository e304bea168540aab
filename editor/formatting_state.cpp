/*
 * Reduces the formats of the selected runs to one bit mask by ANDing them, so a flag is on only
 * when every text-like run in the range carries it. A caret takes its mask from the typing format
 * if there is one, else from the text-like run found at its offset, else from the block. The
 * element type and outline level come from the anchor's block alone, however far the range
 * reaches.
 */
#include "editor/formatting_state.h"

#include "editor/block_text.h"
#include "editor/element_type.h"
#include "editor/nodes.h"

namespace penlore::editor {

FormattingState computeFormattingState(const Document& doc, const Selection& selection,
                                       const std::optional<std::int64_t>& typingFormat) {
  FormattingState state;
  if (!selection.isRange() || selection.anchor.block >= doc.size() ||
      selection.focus.block >= doc.size())
    return state;
  std::int64_t all = 0;
  if (selection.isCollapsed()) {
    const Block& block = doc.block(selection.anchor.block);
    if (typingFormat) {
      all = *typingFormat;
    } else {
      RunLocation at = locateRun(block, selection.anchor.offset);
      all = at.found && block.children[at.index].isTextLike() ? block.children[at.index].format
                                                               : block.textFormat;
    }
  } else {
    // All ones is the neutral start for the AND: a bold italic run followed by a bold run leaves
    // only bold.
    all = ~std::int64_t(0);
    bool any = false;
    BlockPoint start = selection.start();
    BlockPoint end = selection.end();
    for (std::size_t i = start.block; i <= end.block; ++i) {
      const Block& block = doc.block(i);
      if (isPageBreak(block)) continue;
      std::size_t from = i == start.block ? start.offset : 0;
      std::size_t to = i == end.block ? end.offset : blockLength(block);
      if (from >= to) continue;
      for (const auto& run : copyRunRange(block.children, from, to)) {
        if (!run.isTextLike()) continue;
        any = true;
        all &= run.format;
      }
    }
    // Without a text-like run the mask would still be all ones and would switch on every flag.
    if (!any) all = 0;
  }
  state.isBold = all & format_bits::kBold;
  state.isItalic = all & format_bits::kItalic;
  state.isUnderline = all & format_bits::kUnderline;
  const Block& anchor = doc.block(selection.anchor.block);
  if (isOutline(anchor)) {
    state.isOutline = true;
    int level = getOutlineLevel(anchor);
    if (level >= 1 && level <= 3) state.outlineLevel = level;
  } else if (auto type = getScriptType(anchor)) {
    state.scriptType = std::string(elementTypeName(*type));
  }
  return state;
}

}  // namespace penlore::editor
