/*
 * Builds blocks and inline runs with their kind and fields set, and reads or changes the element
 * type and outline level of existing blocks. A level or type may also be held in a raw field, so
 * the setters clear that field along with storing the new value. normalizeRuns brings a list of
 * runs into its compact form after edits.
 */
#include "editor/nodes.h"

namespace penlore::editor {

namespace {
// Empty text adds no run, so an empty block has no children instead of one empty run.
void appendText(Block& block, std::string_view text) {
  if (!text.empty()) block.children.push_back(makeTextRun(text));
}
}  // namespace

Block makeScriptParagraph(ElementType type, std::string_view text) {
  Block block;
  block.kind = BlockKind::ScriptParagraph;
  block.scriptType = std::string(elementTypeName(type));
  appendText(block, text);
  return block;
}

Block makeOutline(int level, std::string_view text) {
  Block block;
  block.kind = BlockKind::Outline;
  block.outlineLevel = level;
  appendText(block, text);
  return block;
}

Block makePageBreak() {
  Block block;
  block.kind = BlockKind::PageBreak;
  return block;
}

Block makePlainParagraph(std::string_view text) {
  Block block;
  block.kind = BlockKind::Paragraph;
  appendText(block, text);
  return block;
}

InlineNode makeTextRun(std::string_view text, std::int64_t format) {
  InlineNode run;
  run.kind = InlineKind::Text;
  run.text = std::string(text);
  run.format = format;
  return run;
}

InlineNode makeTabRun() {
  InlineNode run;
  run.kind = InlineKind::Tab;
  run.text = "\t";
  return run;
}

InlineNode makeLineBreak() {
  InlineNode run;
  run.kind = InlineKind::LineBreak;
  return run;
}

InlineNode makeCommentMark(std::string_view text, std::string_view commentId, std::string_view color) {
  InlineNode run;
  run.kind = InlineKind::Comment;
  run.text = std::string(text);
  run.commentId = std::string(commentId);
  run.color = color.empty() ? std::string(kDefaultCommentColor) : std::string(color);
  return run;
}

std::optional<ElementType> getScriptType(const Block& block) { return editorElementType(block); }

void setScriptType(Block& block, ElementType type) {
  block.scriptType = std::string(elementTypeName(type));
  block.rawScriptType.clear();
}

// Gives 0 for a missing or raw level and for one beyond a million either way, which also keeps the
// cast to int in range.
int getOutlineLevel(const Block& block) {
  if (!block.rawOutlineLevel.empty() || !block.hasOutlineLevel) return 0;
  if (block.outlineLevel < -1000000 || block.outlineLevel > 1000000) return 0;
  return static_cast<int>(block.outlineLevel);
}

// All three fields must change together: with the raw value left in place, getOutlineLevel would
// still return 0.
void setOutlineLevel(Block& block, int level) {
  block.outlineLevel = level;
  block.rawOutlineLevel.clear();
  block.hasOutlineLevel = true;
}

std::string_view outlinePrefix(int level) {
  switch (level) {
    case 1: return "# ";
    case 2: return "## ";
    case 3: return "### ";
    default: return {};
  }
}

// Only the prefix of the block's own level is cut: at level 2 "## Sequence" gives "Sequence", but
// "# Sequence" stays whole.
std::string getDisplayTitle(const Block& block) {
  std::string text = block.text();
  std::string_view prefix = outlinePrefix(getOutlineLevel(block));
  if (!prefix.empty() && text.compare(0, prefix.size(), prefix) == 0) return text.substr(prefix.size());
  return text;
}

namespace {
bool isMergeable(const InlineNode& run) {
  return run.kind == InlineKind::Text && run.mode == "normal" &&
         (run.detail & detail_bits::kUnmergeable) == 0;
}
}  // namespace

void normalizeRuns(std::vector<InlineNode>& runs) {
  std::vector<InlineNode> out;
  out.reserve(runs.size());
  for (auto& run : runs) {
    // Dropping empty text before the comparison lets its neighbours meet: bold "ab", plain "" and
    // bold "c" become one bold "abc".
    if (run.kind == InlineKind::Text && run.text.empty()) continue;
    if (!out.empty() && isMergeable(out.back()) && isMergeable(run) &&
        out.back().format == run.format && out.back().style == run.style &&
        out.back().detail == run.detail) {
      out.back().text += run.text;
      continue;
    }
    out.push_back(std::move(run));
  }
  runs = std::move(out);
}

}  // namespace penlore::editor
