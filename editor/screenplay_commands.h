#pragma once
// The program's own editing behaviour on top of the editor core: the Enter and Tab flow, element
// types, page breaks, outline headings (commands, Backspace and Delete in them, typing "#"
// prefixes), the paste cleaner and the refusal of drag and drop.

#include <string_view>

#include "editor/element_type.h"
#include "editor/transaction.h"

namespace penlore::editor {

class Editor;

void installScreenplayCommands(Editor& editor);

// The command bodies, for use inside an update.
void setScriptTypeOfSelection(Transaction& tx, ElementType type);
void insertPageBreakAtSelection(Transaction& tx);
// Returns whether the outline display must be switched on (a block became an outline heading).
bool applyOutlineLevel(Transaction& tx, int requested);
void removeOutlineAtSelection(Transaction& tx);

// Runs of plain text for a string that may hold line breaks and tabs.
std::vector<InlineNode> plainRuns(std::string_view text);

}  // namespace penlore::editor
