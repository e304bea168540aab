#pragma once
// Character-name completion in character cues: the query (the cue's text before the caret), the
// options (known names starting with it, upper-cased comparison, in the order of the list), the
// highlighted option, and the menu's keys (Up, Down, Enter, Escape) in the critical band.

#include <string>
#include <vector>

#include "editor/document.h"
#include "editor/editor_patch.h"
#include "editor/selection.h"

namespace penlore::editor {

class Editor;

// The menu for a document and selection; closed unless the caret is collapsed in an ordinary
// text run of a "character" element and some name other than the one typed in full matches.
CompletionState computeCompletion(const Document& doc, const Selection& selection,
                                  const std::vector<std::string>& characters);

void installCompletion(Editor& editor);
// Recomputes the menu after a change (keeps the highlighted option while the options stay).
void refreshCompletion(Editor& editor);
// Accepts option `index`: the cue's whole content becomes one plain run with the name in upper
// case and the caret goes to its end.
bool acceptCompletion(Editor& editor, std::size_t index);

}  // namespace penlore::editor
