/*
 * Checks the name menu that opens while a character cue is typed: which options it offers, what is
 * highlighted, and what Enter, Tab, Escape and the arrows do to it. A test builds a Fixture from a
 * compact document string, in which "|" is the caret, and a list of known names. The run helper
 * then feeds it keys, with quoted text typed and bare words pressed, and describe prints the
 * result in the same notation. Where the runs or the caret must be exact, a test sets them through
 * editor.update, and the menu follows such changes just as it follows typing.
 */
#include <gtest/gtest.h>

#include "editor/completion.h"
#include "editor/entity_calculator.h"
#include "editor/stored_form.h"
#include "editor/nodes.h"
#include "editor/tests/editor_test_helpers.h"

namespace penlore::editor {
namespace {

using testing::Fixture;
using testing::describe;
using testing::run;

using Options = std::vector<std::string>;

TEST(Completion, OptionsFollowTheTypedPrefixInListOrder) {
  struct Case {
    const char* typed;
    Options expected;
  } cases[] = {
      {"\"M\"", {"MARY", "MARK"}},
      {"\"mar\"", {"MARY", "MARK"}},
      {"\"MARY\"", {}},  // typed in full: nothing left to offer
      {"\"J\"", {}},
  };
  // A fresh Fixture per case keeps one query from carrying over into the next. "mar" finds MARY
  // and MARK, so matching ignores case.
  for (const auto& c : cases) {
    Fixture f("character: |", {"MARY", "MARK", "BOB"});
    run(f.editor, c.typed);
    EXPECT_EQ(f.editor.completion().options, c.expected) << c.typed;
    // The menu is open exactly when it has options, so an empty list must also read as closed.
    EXPECT_EQ(f.editor.completion().open, !c.expected.empty()) << c.typed;
  }
}

TEST(Completion, OnlyInCharacterCuesWithKnownNames) {
  Fixture action("action: |", {"MARY"});
  run(action.editor, "\"M\"");
  EXPECT_FALSE(action.editor.completion().open);
  Fixture none("character: |", {});
  run(none.editor, "\"M\"");
  EXPECT_FALSE(none.editor.completion().open);
  Fixture empty("character: |", {"MARY"});
  EXPECT_FALSE(empty.editor.completion().open);  // an empty cue offers nothing
  // Leaving the cue closes the menu.
  Fixture f("character: |\naction: x", {"MARY"});
  run(f.editor, "\"M\"");
  ASSERT_TRUE(f.editor.completion().open);
  // Only the caret moves here and the text stays the same, so the menu has to react to selection
  // changes as well as to edits.
  f.editor.update([](Transaction& tx) { tx.setCaret(1, 0); });
  EXPECT_FALSE(f.editor.completion().open);
}

TEST(Completion, QueryIsTheCueTextBeforeTheCaretAcrossRuns) {
  Fixture f("character: |", {"MARY", "MAX"});
  f.editor.update([](Transaction& tx) {
    Block& b = tx.edit(0);
    // The two runs differ in format, so they stay separate. A query taken from the caret's run
    // alone would be "R"; read across the block up to offset 3 it is "MAR", which fits MARY but
    // not MAX.
    b.children = {makeTextRun("MA", format_bits::kBold), makeTextRun("R")};
    tx.setCaret(0, 3);
  });
  EXPECT_EQ(f.editor.completion().query, "MAR");
  EXPECT_EQ(f.editor.completion().options, Options{"MARY"});
}

TEST(Completion, AcceptingReplacesTheWholeCueInUpperCase) {
  // The known name is in mixed case and the typed prefix in lower case, yet the cue ends up as
  // MARY.
  Fixture lower("character: |", {"Mary", "MARK"});
  run(lower.editor, "\"mar\" Enter");
  EXPECT_EQ(describe(lower.editor), "character: MARY|");
  const Block& b = lower.editor.document().block(0);
  ASSERT_EQ(b.children.size(), 1u);
  EXPECT_EQ(b.children[0].format, 0);

  // An extension typed after the caret is replaced too.
  Fixture ext("character: MA|", {"MARY"});
  ext.editor.update([](Transaction& tx) {
    tx.edit(0).children = {makeTextRun("MA", format_bits::kItalic), makeTextRun(" (V.O.)")};
    // Offset 2 lies between "MA" and " (V.O.)". The query is therefore "MA", although accepting
    // replaces the text on both sides of the caret.
    tx.setCaret(0, 2);
  });
  ASSERT_TRUE(ext.editor.completion().open);
  run(ext.editor, "Enter");
  EXPECT_EQ(describe(ext.editor), "character: MARY|");
  // The italic of the replaced run is not inherited by the accepted name.
  EXPECT_EQ(ext.editor.document().block(0).children[0].format, 0);
}

// A name completed in a cue and the character extraction derives from that cue are the same
// text, and so the same id, for the letters whose upper case is not a simple shift.
TEST(Completion, AcceptedNameMatchesTheExtractedCharacter) {
  struct Case {
    const char* typed;
    const char* name;
  } cases[] = {{"STR", "straße"}, {"Ÿ", "ÿvette"}, {"Μ", "µ-man"}, {"ά", "άλκηστις"},
               {"Ѐ", "ѐлена"},   {"ӏ", "ӏван"},   {"Ǆ", "ǆoko"},   {"FI", "ﬁona"}};
  for (const auto& [typed, name] : cases) {
    Fixture f("character: |", {name});
    run(f.editor, "\"" + std::string(typed) + "\" Enter");
    // The name is read back from the block instead of being spelled out here, so the cue and the
    // extraction are compared with each other.
    const std::string accepted = f.editor.document().block(0).text();
    // The extraction takes stored content, so the document is written out first. The script id
    // must be the same as in the characterId call below, because the id is made from both script
    // and name.
    EntityLists lists = calculateEntities(writeStoredDocument(f.editor.document()), "script-1");
    ASSERT_EQ(lists.characters.size(), 1u) << name;
    EXPECT_EQ(lists.characters[0].name, accepted) << name;
    EXPECT_EQ(lists.characters[0].id, characterId("script-1", accepted)) << name;
  }
}

TEST(Completion, EnterAcceptsThenEnterAgainStartsDialogue) {
  Fixture f("character: |", {"MARY", "MARK"});
  // This Enter goes to the open menu and does not split the block. Once the menu is closed, the
  // next one starts the dialogue.
  run(f.editor, "\"M\" Enter");
  EXPECT_EQ(describe(f.editor), "character: MARY|");
  EXPECT_FALSE(f.editor.completion().open);
  run(f.editor, "Enter");
  EXPECT_EQ(describe(f.editor), "character: MARY\ndialogue: |");
}

TEST(Completion, AcceptingClosesTheMenuEvenWhenALongerNameStillMatches) {
  // After accepting, "MARY" is itself a prefix of MARYANNE. If the menu opened again for it, the
  // second Enter would take the longer name and no dialogue could be started.
  Fixture f("character: |", {"MARY", "MARYANNE"});
  run(f.editor, "\"M\" Enter");
  EXPECT_EQ(describe(f.editor), "character: MARY|");
  EXPECT_FALSE(f.editor.completion().open);
  run(f.editor, "Enter");
  EXPECT_EQ(describe(f.editor), "character: MARY\ndialogue: |");
}

TEST(Completion, ANewQueryHighlightsTheFirstOptionAgain) {
  Fixture f("character: |", {"MARY", "MARK", "MAX"});
  run(f.editor, "\"M\" Down");
  ASSERT_EQ(f.editor.completion().highlighted, 1u);
  run(f.editor, "\"A\"");
  ASSERT_TRUE(f.editor.completion().open);
  // Going from "M" to "MA" leaves the same three options, so the highlight is reset by the new
  // query and not by a change in the list.
  EXPECT_EQ(f.editor.completion().options, (Options{"MARY", "MARK", "MAX"}));
  EXPECT_EQ(f.editor.completion().highlighted, 0u);
}

TEST(Completion, TabChangesTheTypeInsteadOfAccepting) {
  Fixture f("character: |", {"MARY", "MARK"});
  // Tab turns the cue into a transition and keeps the typed "M". The block is then no longer a
  // cue, so the menu closes.
  run(f.editor, "\"M\" Tab");
  EXPECT_EQ(describe(f.editor), "transition: M|");
  EXPECT_FALSE(f.editor.completion().open);
}

TEST(Completion, ArrowsWrapAndEscapeClosesUntilTheNextChange) {
  Fixture f("character: |", {"MARY", "MARK", "MAX"});
  run(f.editor, "\"M\"");
  EXPECT_EQ(f.editor.completion().highlighted, 0u);
  // With three options, Up from 0 wraps to 2, and the two Downs that follow go 2 to 0 to 1.
  run(f.editor, "Up");
  EXPECT_EQ(f.editor.completion().highlighted, 2u);
  run(f.editor, "Down Down");
  EXPECT_EQ(f.editor.completion().highlighted, 1u);
  run(f.editor, "Escape");
  EXPECT_FALSE(f.editor.completion().open);
  EXPECT_FALSE(run(f.editor, "Escape"));  // nothing left to close: the key goes on
  run(f.editor, "\"A\"");
  ASSERT_TRUE(f.editor.completion().open);
  EXPECT_EQ(f.editor.completion().highlighted, 0u);
  // Down moves from 0 to 1, so Enter takes MARK and not the first option.
  run(f.editor, "Down Enter");
  EXPECT_EQ(describe(f.editor), "character: MARK|");
}

TEST(Completion, ClosesWhenTheEditorBecomesReadOnly) {
  Fixture f("character: |", {"MARY"});
  run(f.editor, "\"M\"");
  ASSERT_TRUE(f.editor.completion().open);
  // Neither text nor caret changes here; the switch to read-only has to close the menu by itself.
  f.editor.setEditable(false);
  EXPECT_FALSE(f.editor.completion().open);
}

}  // namespace
}  // namespace penlore::editor
