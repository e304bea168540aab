#pragma once
// The editor core's own editing: text insertion, deletion by character and by word, paragraph
// and line-break insertion, text formats, select all, the private clipboard form and paste. The
// operations work inside a transaction and are shared with the screenplay commands; the core
// registers them as the default (last) band of its key and clipboard commands.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "editor/editor_patch.h"
#include "editor/transaction.h"

namespace penlore::editor {

class Editor;

// Registers the core's default handlers.
void installCoreEditing(Editor& editor);

// Deletes the text of a non-collapsed range selection; the caret goes to its start.
void deleteSelectedRange(Transaction& tx);
// Inserts text at the caret (line breaks split the block, tabs become tab runs).
void insertPlainText(Transaction& tx, std::string_view text);
// The core's paragraph insertion: splits the block at the caret; the new block is a screenplay
// element of the same type (an action element after an outline heading); the caret goes to its
// start. Returns the new block's index.
std::size_t splitBlockAtCaret(Transaction& tx);
void insertLineBreakAtCaret(Transaction& tx);
// Inserts whole blocks at the selection (pasted content).
void insertBlocksAtSelection(Transaction& tx, std::vector<Block> blocks);
// Backspace and Delete; false when there is nothing they apply to.
bool deleteBackward(Transaction& tx, bool word);
bool deleteForward(Transaction& tx, bool word);
// Removes the selected page break.
void removeSelectedNode(Transaction& tx);
// Toggles a format bit on the selected text, or for the text typed next at a collapsed caret.
void toggleTextFormat(Transaction& tx, std::int64_t bit);
void selectAll(Transaction& tx);

// The selection's content for the clipboard; nothing for a collapsed or empty selection.
std::optional<ClipboardContent> copySelection(const Document& doc, const Selection& selection);
// Reads the program's private clipboard form back into blocks.
common::Result<std::vector<Block>> readPrivateClipboard(std::string_view form);

}  // namespace penlore::editor
