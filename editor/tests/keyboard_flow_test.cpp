/*
 * Checks editor keyboard and command behaviour through text pictures: a Fixture is built from one,
 * run plays an input script on its editor, and describe renders the result for comparison. Each
 * line of a picture is a block with its type and text, | marks the caret, [ and ] enclose a
 * selection, and page-break| is a selected page break. Input scripts mix key names (S- for Shift,
 * C- for Ctrl), quoted text to type, and #names that run a command. Table rows share one
 * parameterised test, while the standalone tests after them check things a picture leaves out,
 * such as change tags and text formats.
 */
#include <gtest/gtest.h>

#include "editor/tests/editor_test_helpers.h"

namespace penlore::editor {
namespace {

using testing::Fixture;
using testing::describe;
using testing::run;

// One table row. The name is also handed to gtest as the test's name, so it must be unique within
// its table and use only ASCII letters, digits and underscores. In before and after, \n separates
// blocks, while an escaped \\n stands for a line break inside one block.
struct FlowCase {
  const char* name;
  const char* before;
  const char* input;
  const char* after;
};

class KeyboardFlow : public ::testing::TestWithParam<FlowCase> {};

TEST_P(KeyboardFlow, GivesTheExpectedDocument) {
  const FlowCase& c = GetParam();
  // A new Fixture per row keeps undo history, selection and pending formats from leaking between
  // rows.
  Fixture f(c.before);
  run(f.editor, c.input);
  EXPECT_EQ(describe(f.editor), c.after) << c.name;
}

// Enter at the end of a block picks the next type from the current one: a cue leads to dialogue,
// and dialogue to action. In the middle of dialogue it splits the text and both halves stay
// dialogue, but an outline's second half becomes action. A type the editor does not know is
// carried over unchanged. A selection is removed before the split, so a[bc]d gives a and d.
const FlowCase kEnterCases[] = {
    {"cue_end_gives_dialogue", "character: MARY|", "Enter", "character: MARY\ndialogue: |"},
    {"dialogue_end_gives_action", "dialogue: Hi.|", "Enter", "dialogue: Hi.\naction: |"},
    {"transition_end_gives_heading", "transition: CUT TO:|", "Enter", "transition: CUT TO:\nheading: |"},
    {"heading_end_gives_action", "heading: INT. HOUSE|", "Enter", "heading: INT. HOUSE\naction: |"},
    {"parenthetical_end_gives_dialogue", "parenthetical: (beat)|", "Enter",
     "parenthetical: (beat)\ndialogue: |"},
    {"cue_then_dialogue_then_action", "character: MARY|", "Enter \"Hi.\" Enter",
     "character: MARY\ndialogue: Hi.\naction: |"},
    {"middle_of_dialogue_splits_it", "dialogue: I was| there.", "Enter",
     "dialogue: I was\ndialogue: | there."},
    {"start_of_heading_leaves_empty_heading_above", "heading: |INT. HOUSE", "Enter",
     "heading:\nheading: |INT. HOUSE"},
    {"action_keeps_its_type", "action: He runs.|", "Enter", "action: He runs.\naction: |"},
    {"shift_enter_is_a_line_break", "dialogue: Wait|", "S-Enter \"no\"", "dialogue: Wait\\nno|"},
    {"outline_split_gives_action", "outline1: # Act| One", "Enter", "outline1: # Act\naction: | One"},
    {"unknown_type_keeps_type", "script(shot): ANGLE|", "Enter", "script(shot): ANGLE\nscript(shot): |"},
    {"selection_is_deleted_first", "action: a[bc]d", "Enter", "action: a\naction: |d"},
    {"enter_on_selected_page_break_adds_action", "action: x\npage-break|", "Enter",
     "action: x\npage-break\naction: |"},
};
// The lambda names each generated test after its row, so a failure or a test filter shows the rule
// concerned instead of an index.
INSTANTIATE_TEST_SUITE_P(Enter, KeyboardFlow, ::testing::ValuesIn(kEnterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The rows fit a ring of action, character, transition, heading and back to action, with Shift+Tab
// walking it in reverse; four Tabs therefore end where they began. Dialogue and parenthetical form
// a separate pair that Tab switches between. A subheading is outside both and leaves to action or,
// with Shift, to heading. Outlines and unknown types keep their type.
const FlowCase kTabCases[] = {
    {"action_to_character", "action: MARY|", "Tab", "character: MARY|"},
    {"four_tabs_return_to_action", "action: x|", "Tab Tab Tab Tab", "action: x|"},
    {"shift_tab_action_to_heading", "action: x|", "S-Tab", "heading: x|"},
    {"dialogue_to_parenthetical_and_back", "dialogue: x|", "Tab", "parenthetical: x|"},
    {"parenthetical_to_dialogue", "dialogue: x|", "Tab Tab", "dialogue: x|"},
    {"subheading_tab_to_action", "subheading: ACT ONE|", "Tab", "action: ACT ONE|"},
    {"subheading_shift_tab_to_heading", "subheading: ACT ONE|", "S-Tab", "heading: ACT ONE|"},
    {"cue_shift_tab_to_action", "character: x|", "S-Tab", "action: x|"},
    {"transition_shift_tab_to_character", "transition: x|", "S-Tab", "character: x|"},
    {"outline_does_nothing", "outline1: # Act|", "Tab", "outline1: # Act|"},
    {"unknown_type_does_nothing", "script(shot): x|", "Tab", "script(shot): x|"},
};
INSTANTIATE_TEST_SUITE_P(Tab, KeyboardFlow, ::testing::ValuesIn(kTabCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An outline can be at most one level below what precedes it, so typing ### and a space right
// under an act gives level 2 and the text is rewritten to ##. Removing or absorbing a heading
// promotes the beats below it only up to the next heading of the same level: Beat moves from 3 to
// 2, while the beat under the following sequence stays at 3. Promotion changes the level alone,
// which is why the promoted block still reads ### Beat.
const FlowCase kOutlineCases[] = {
    {"hash_space_in_empty_action_gives_act", "action: |", "\"# \"", "outline1: # |"},
    {"hash_space_before_text_makes_heading", "action: |Act One", "\"# \"", "outline1: # Act One|"},
    {"beat_prefix_in_first_block_is_clamped_to_act", "action: |", "\"### \"", "outline1: # |"},
    {"sequence_prefix_after_act", "outline1: # Act\naction: |", "\"## \"", "outline1: # Act\noutline2: ## |"},
    {"beat_prefix_under_act_gives_sequence", "outline1: # Act\naction: |", "\"### \"",
     "outline1: # Act\noutline2: ## |"},
    {"hash_inside_text_is_not_a_prefix", "action: x|", "\"# \"", "action: x# |"},
    {"backspace_after_hash_gives_action", "outline1: #| Title", "Backspace", "action: |Title"},
    {"backspace_at_start_gives_action", "outline2: |## Title", "Backspace", "action: |Title"},
    {"backspace_after_first_hash_lowers_level", "outline1: # Act\noutline2: #|# Title", "Backspace",
     "outline1: # Act\noutline1: |# Title"},
    {"backspace_elsewhere_is_ordinary", "outline1: # Tit|le", "Backspace", "outline1: # Ti|le"},
    {"delete_in_prefix_only_heading_promotes_section",
     "outline1: # A\noutline2: ## |\noutline3: ### Beat\naction: x\noutline2: ## Next\noutline3: ### B2",
     "Delete", "outline1: # A\noutline2: |### Beat\naction: x\noutline2: ## Next\noutline3: ### B2"},
    {"delete_with_trimmed_prefix", "outline1: # A\noutline2: ##|\naction: x", "Delete",
     "outline1: # A\naction: |x"},
    {"delete_elsewhere_is_ordinary", "outline1: # A|b", "Delete", "outline1: # A|"},
    {"apply_level2_after_act", "outline1: # Intro\noutline1: # Act| One", "#applyOutlineLevel2",
     "outline1: # Intro\noutline2: ## Act| One"},
    {"apply_level2_without_act_stays", "outline1: # Act| One", "#applyOutlineLevel2", "outline1: # Act| One"},
    {"apply_level1_to_action_adds_prefix", "action: Act| One", "#applyOutlineLevel1", "outline1: # Act| One"},
    {"apply_level_keeps_existing_hash", "action: #Act|", "#applyOutlineLevel1", "outline1: #Act|"},
    {"remove_outline_promotes_beats_keeping_prefix",
     "outline1: # A\noutline2: ## Seq|uence\noutline3: ### Beat\noutline2: ## Other\noutline3: ### B",
     "#removeOutline",
     "outline1: # A\naction: Sequence|\noutline2: ### Beat\noutline2: ## Other\noutline3: ### B"},
    {"remove_outline_outside_heading_does_nothing", "action: x|", "#removeOutline", "action: x|"},
};
INSTANTIATE_TEST_SUITE_P(Outlines, KeyboardFlow, ::testing::ValuesIn(kOutlineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// When blocks are joined or a range across them is deleted, the upper block's type survives: a cue
// MARY joined with dialogue Hi is the cue MARYHi. Backspace after a page break depends on the
// block holding the caret: with text, the break goes and the block stays; when empty, the block
// goes and the break becomes selected. Word deletion leaves the neighbouring space in place in
// both directions.
const FlowCase kBlockCases[] = {
    {"format_character_on_three_blocks", "action: [a\naction: b\nheading: c]\naction: d",
     "#formatCharacter", "character: [a\ncharacter: b\ncharacter: c]\naction: d"},
    {"set_type_on_outline_keeps_prefix", "outline1: # Act|", "#formatAction", "action: # Act|"},
    {"page_break_before_caret_block", "action: a\naction: b|", "#insertPageBreak",
     "action: a\npage-break\naction: b|"},
    {"page_break_in_outline_does_nothing", "outline1: # A|", "#insertPageBreak", "outline1: # A|"},
    {"backspace_after_page_break_removes_it", "action: a\npage-break\naction: |b", "Backspace",
     "action: a\naction: |b"},
    {"backspace_in_empty_block_after_page_break_selects_it", "action: a\npage-break\naction: |",
     "Backspace", "action: a\npage-break|"},
    {"backspace_on_selected_page_break_removes_it", "action: a\npage-break|\naction: b", "Backspace",
     "action: a\naction: |b"},
    {"backspace_in_empty_first_block_stays", "action: |", "Backspace", "action: |"},
    {"backspace_at_start_joins_previous_keeping_its_type", "character: MARY\ndialogue: |Hi", "Backspace",
     "character: MARY|Hi"},
    {"delete_at_end_joins_next", "action: a|\nheading: b", "Delete", "action: a|b"},
    {"word_backspace", "action: the quick fox|", "C-Backspace", "action: the quick |"},
    {"word_delete", "action: |the quick", "C-Delete", "action: | quick"},
    {"range_across_blocks_is_deleted", "heading: IN[T\naction: xy]z", "Backspace", "heading: IN|z"},
    {"arrow_left_at_start_selects_page_break", "action: a\npage-break\naction: |b", "Left",
     "action: a\npage-break|\naction: b"},
    {"arrow_down_from_page_break_enters_next", "action: a\npage-break|\naction: b", "Down",
     "action: a\npage-break\naction: |b"},
};
INSTANTIATE_TEST_SUITE_P(Blocks, KeyboardFlow, ::testing::ValuesIn(kBlockCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The result of run tells whether the key was handled, which is separate from whether the document
// changed. Tab on an outline changes nothing yet counts as handled; on a selected page break it is
// left unhandled.
TEST(KeyboardFlowKeys, TabIsHandledEvenWithoutChangeButNotOnAPageBreak) {
  Fixture outline("outline1: # Act|");
  EXPECT_TRUE(run(outline.editor, "Tab"));
  Fixture pageBreak("action: a\npage-break|");
  EXPECT_FALSE(run(pageBreak.editor, "Tab"));
}

// Listeners receive the tags of a change along with the document. One Tab must produce exactly one
// notification, so the type change may not be spread over several updates.
TEST(KeyboardFlowKeys, TabTagsTheTypeChange) {
  Fixture f("action: x|");
  std::vector<std::set<std::string>> seen;
  f.editor.addChangeListener([&](const Document&, const std::set<std::string>& tags) { seen.push_back(tags); });
  run(f.editor, "Tab");
  // This has to be a fatal check, because indexing seen[0] on an empty vector would be undefined
  // behaviour.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].count("script-node-type-change"));
}

// Follows the prefix rule from typing to undo. Each typed character notifies the listeners on its
// own and the transformation adds a third notification, yet a single undo has to bring back the
// empty action.
TEST(KeyboardFlowKeys, OutlinePrefixIsOneChangeTaggedAndShowsOutlines) {
  Fixture f("action: |");
  int shown = 0;
  f.editor.options().showOutlines = [&] { ++shown; };
  std::vector<std::set<std::string>> seen;
  f.editor.addChangeListener([&](const Document&, const std::set<std::string>& tags) { seen.push_back(tags); });
  run(f.editor, "\"# \"");
  EXPECT_EQ(shown, 1);
  ASSERT_EQ(seen.size(), 3u);  // "#", " ", then the transformation
  EXPECT_TRUE(seen[2].count("outline-transform"));
  // Undo takes back the transformation together with the typing that caused it, and the rule
  // does not fire again on the restored text.
  f.editor.undo();
  EXPECT_EQ(testing::describe(f.editor), "action: |");
}

// Formatting part of a text splits it into runs: "a ", "word" and " b". Removing the format must
// merge them again, so the second toggle ends with one child and not three plain ones.
TEST(KeyboardFlowKeys, BoldShortcutTogglesSelectedWordOnAndOff) {
  Fixture f("action: a [word] b");
  run(f.editor, "C-b");
  const Block& once = f.editor.document().block(0);
  ASSERT_EQ(once.children.size(), 3u);
  EXPECT_EQ(once.children[1].text, "word");
  EXPECT_EQ(once.children[1].format, format_bits::kBold);
  EXPECT_TRUE(f.editor.formattingState().isBold);
  run(f.editor, "C-b");
  // The block is fetched again after the second toggle, so the checks do not rely on the earlier
  // reference still showing the current block.
  const Block& twice = f.editor.document().block(0);
  ASSERT_EQ(twice.children.size(), 1u);
  EXPECT_EQ(twice.children[0].format, 0);
  EXPECT_FALSE(f.editor.formattingState().isBold);
}

// With no selection, a format command changes no existing text; it is held until something is
// typed. Here "ab" keeps its own run and "cd" becomes a second one that carries exactly the bold
// bit.
TEST(KeyboardFlowKeys, BoldAtCaretAppliesToTheNextTypedText) {
  Fixture f("action: ab|");
  run(f.editor, "#formatBold \"cd\"");
  const Block& b = f.editor.document().block(0);
  ASSERT_EQ(b.children.size(), 2u);
  EXPECT_EQ(b.children[1].text, "cd");
  EXPECT_EQ(b.children[1].format, format_bits::kBold);
  // Moving the caret drops a pending toggle.
  run(f.editor, "#formatItalic");
  EXPECT_TRUE(f.editor.typingFormat());
  f.editor.update([](Transaction& tx) { tx.setCaret(0, 1); });
  EXPECT_FALSE(f.editor.typingFormat());
}

// A true result means the command was taken by the editor, even though the picture, caret
// included, stays as it was.
TEST(KeyboardFlowKeys, DragAndDropAreRefused) {
  Fixture f("action: x|");
  for (auto command : {commands::kDragStart, commands::kDragOver, commands::kDrop})
    EXPECT_TRUE(f.editor.dispatchCommand(command));
  EXPECT_EQ(describe(f.editor), "action: x|");
}

}  // namespace
}  // namespace penlore::editor
