#pragma once
// Constructors and kind tests for document nodes.

#include <string>
#include <string_view>

#include "editor/document.h"
#include "editor/element_type.h"

namespace penlore::editor {

Block makeScriptParagraph(ElementType type, std::string_view text = {});
Block makeOutline(int level, std::string_view text = {});
Block makePageBreak();
Block makePlainParagraph(std::string_view text = {});

InlineNode makeTextRun(std::string_view text, std::int64_t format = 0);
InlineNode makeTabRun();
InlineNode makeLineBreak();
// A comment mark; the colour is "yellow" when none is given.
InlineNode makeCommentMark(std::string_view text, std::string_view commentId,
                    std::string_view color = {});

inline bool isScriptParagraph(const Block& b) { return b.kind == BlockKind::ScriptParagraph; }
inline bool isOutline(const Block& b) { return b.kind == BlockKind::Outline; }
inline bool isPageBreak(const Block& b) { return b.kind == BlockKind::PageBreak; }
inline bool isPlainParagraph(const Block& b) { return b.kind == BlockKind::Paragraph; }
inline bool isCommentMark(const InlineNode& r) { return r.kind == InlineKind::Comment; }
inline bool isLineBreak(const InlineNode& r) { return r.kind == InlineKind::LineBreak; }
inline bool isTab(const InlineNode& r) { return r.kind == InlineKind::Tab; }

// Screenplay element accessors.
std::optional<ElementType> getScriptType(const Block& block);  // editor view (unknown → none)
void setScriptType(Block& block, ElementType type);

// Outline heading accessors.
int getOutlineLevel(const Block& block);  // 0 for a level that is not an integer
void setOutlineLevel(Block& block, int level);
// The text with the prefix of its own level ("# ", "## ", "### ") removed when it starts with it.
std::string getDisplayTitle(const Block& block);
// "# " for 1, "## " for 2, "### " for 3; empty otherwise.
std::string_view outlinePrefix(int level);

// Comment mark accessors.
inline const std::string& getCommentId(const InlineNode& run) { return run.commentId; }
inline const std::string& getColor(const InlineNode& run) { return run.color; }
inline void setColor(InlineNode& run, std::string_view color) { run.color = std::string(color); }

// Merges adjacent plain runs (text, mode "normal", not unmergeable) with the same format and
// style, and drops empty plain text runs (comment marks, tabs and line breaks stay).
void normalizeRuns(std::vector<InlineNode>& runs);

}  // namespace penlore::editor
