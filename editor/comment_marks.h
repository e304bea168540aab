#pragma once
// Comment marks in the document: marking a block or the runs under the selection with a new
// comment, recolouring every mark of a comment and taking a comment's marks out again. Each
// operation is one editor update carrying its tag, so the save path and the front end see it as
// a comment change.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/document.h"

namespace penlore::editor {

class Editor;

inline constexpr const char* kCommentInsertTag = "comment-insert";
inline constexpr const char* kCommentColorChangeTag = "comment-color-change";
inline constexpr const char* kCommentDeleteTag = "comment-delete";

// The colour names a comment may take, in the order the comment box offers them: the names of
// the one colour table (editor/scene_colors.h).
const std::vector<std::string>& commentColorNames();
bool isCommentColorName(std::string_view name);

// Replaces every non-empty text, tab and comment run of the block with a mark of `commentId`
// in `color` (bold, italic and underline dropped). False when the block is gone or holds no
// text; nothing changes then.
bool markBlockWithComment(Editor& editor, NodeKey block, std::string_view commentId,
                          std::string_view color);

// Replaces, whole, every non-empty run touched by the selection (with a collapsed selection,
// the run holding the caret) with such a mark. False when there is no range selection or it
// touches no text.
bool markSelectionWithComment(Editor& editor, std::string_view commentId, std::string_view color);

// Sets the colour of every mark of `commentId`; returns how many there were.
std::size_t setCommentMarksColor(Editor& editor, std::string_view commentId,
                                 std::string_view color);

// Replaces every mark of `commentId` by a plain text run with its text and format bits; returns
// how many there were.
std::size_t removeCommentMarks(Editor& editor, std::string_view commentId);

// The comment ids of the marks among the runs `markSelectionWithComment` would replace, in
// document order, each once.
std::vector<std::string> commentIdsUnderSelection(const Editor& editor);

// The comment id of the first mark in the block, if it holds one.
std::optional<std::string> firstCommentIdInBlock(const Block& block);

}  // namespace penlore::editor
