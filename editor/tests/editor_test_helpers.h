#pragma once
// Editor fixtures written as text. One line per block, "type: text":
//   heading: INT. HOUSE|        a scene heading with the caret at its end
//   action: [Hello] world        a range from "[" (anchor) to "]" (focus)
//   outline2: ## Sequence        an outline heading of level 2
//   page-break                   a page break ("page-break|" when it is selected)
//   paragraph: plain             a plain paragraph
//   script(shot): text           a screenplay element with an unknown type
// Line breaks inside a block are written "\n" (two characters), tabs "\t".

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/scheduler.h"
#include "editor/editor.h"

namespace penlore::editor::testing {

struct Fixture {
  explicit Fixture(std::string_view text, std::vector<std::string> characters = {});
  common::ManualScheduler clock;
  std::vector<std::string> characters;
  Editor editor;
};

// Replaces the editor's document and selection by the text's (a load, not an undoable edit).
void setText(Editor& editor, std::string_view text);
// The editor's document and selection written in the same notation.
std::string describe(const Editor& editor);

// Runs a small script of inputs, space separated:
//   Enter S-Enter Tab S-Tab Backspace Delete C-Backspace Escape Up Down  (keys)
//   "text"   typed one character at a time            #action   an editor action
// Returns whether the last key was handled.
bool run(Editor& editor, std::string_view script);

}  // namespace penlore::editor::testing
