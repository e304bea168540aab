// Going to a search hit in the open document: paragraphs numbered without page breaks, the hit
// found again ignoring case and selected within the run its start falls in.
#include "editor/search_navigation.h"

#include <gtest/gtest.h>

#include "editor/cursor_position.h"
#include "editor/tests/editor_test_helpers.h"

namespace penlore::editor {
namespace {

using testing::describe;
using testing::Fixture;

TEST(SearchNavigation, SelectsTheHitInTheNumberedParagraph) {
  struct Case {
    const char* name;
    std::size_t matchIndex;
    const char* matchedText;
    const char* expected;
  };
  const char* doc = "heading: INT. HOUSE|\npage-break\naction: The Kettle boils\\nthe kettle sings\noutline1: Act";
  const Case cases[] = {
      {"page breaks are not numbered; case is ignored", 1, "kettle",
       "heading: INT. HOUSE\npage-break\naction: The [Kettle] boils\\nthe kettle sings\noutline1: Act"},
      {"a hit across runs is selected whole", 1, "boilsthe",
       "heading: INT. HOUSE\npage-break\naction: The Kettle [boils\\nthe] kettle sings\noutline1: Act"},
      {"outline headings are paragraphs", 2, "ACT", "heading: INT. HOUSE\npage-break\naction: The Kettle boils\\nthe kettle sings\noutline1: [Act]"},
      {"text no longer there leaves the caret", 0, "garden",
       "heading: INT. HOUSE|\npage-break\naction: The Kettle boils\\nthe kettle sings\noutline1: Act"},
  };
  for (const auto& c : cases) {
    Fixture fx(doc);
    auto target = selectSearchHit(fx.editor, c.matchIndex, c.matchedText);
    ASSERT_TRUE(target) << c.name;
    EXPECT_EQ(target->paragraph, fx.editor.document().block(*searchParagraphIndex(fx.editor.document(), c.matchIndex)).key)
        << c.name;
    EXPECT_EQ(describe(fx.editor), c.expected) << c.name;
    EXPECT_FALSE(fx.editor.canUndo()) << c.name;
  }
}

TEST(SearchNavigation, HitsAfterALineBreakCountItInTheSelection) {
  Fixture fx("action: one\\ntwo two|");
  auto target = selectSearchHit(fx.editor, 0, "TWO");
  ASSERT_TRUE(target && target->selected);
  EXPECT_EQ(describe(fx.editor), "action: one\\n[two] two");
}

// A script opened for a hit restores its remembered caret 50 ms after loading; that used to
// replace the hit's selection.
TEST(SearchNavigation, TheHitWinsOverTheCaretRestoreStillWaiting) {
  Fixture fx("action: one| two");
  const std::string remembered = writeCursorPosition(*fx.editor.cursorPosition());
  fx.editor.scheduleCursorRestore(remembered);
  ASSERT_TRUE(selectSearchHit(fx.editor, 0, "two"));
  fx.clock.advance(100);
  EXPECT_EQ(describe(fx.editor), "action: one [two]");
}

TEST(SearchNavigation, AParagraphBeyondTheDocumentIsNoTarget) {
  Fixture fx("action: x|\npage-break");
  EXPECT_FALSE(selectSearchHit(fx.editor, 1, "x"));
  EXPECT_EQ(describe(fx.editor), "action: x|\npage-break");
}

}  // namespace
}  // namespace penlore::editor
