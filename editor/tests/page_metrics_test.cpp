/*
 * Checks how screenplay elements are measured in lines and spacing units and where pages start as
 * a result. estimateLines gives the wrapped line count, pageViewHeight adds spacing to it, and
 * calculatePageStarts walks a document and returns the first block of each page after page 1. The
 * pagination tests fill a page with one-line actions of 1.5 units, then place the element under
 * test close to the limit. Their numbers depend on lookahead: an element moves if it and the
 * elements it must stay with do not fit together.
 */
#include "editor/page_metrics.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/nodes.h"

namespace penlore::editor {
namespace {

// The list's blocks are copied into the document, so tests read keys back from the document when
// they build expected page starts.
Document docOf(std::initializer_list<Block> blocks) {
  Document doc;
  for (const auto& b : blocks) doc.appendBlock(b);
  return doc;
}

Block element(ElementType type, std::string_view text) { return makeScriptParagraph(type, text); }

// Lines are counted per piece between line breaks, after trimming, with at least one line for each
// piece. Five two-byte letters after 30 plain ones are 35 characters but 40 bytes, so counting
// bytes would wrap the dialogue to two lines.
TEST(PageMetrics, LineEstimate) {
  struct Case {
    const char* name;
    std::string text;
    std::string_view type;
    int lines;
  } cases[] = {
      {"empty text is one line", "", "action", 1},
      {"200 characters of action", std::string(200, 'a'), "action", 4},
      {"dialogue wraps at 35", std::string(36, 'a'), "dialogue", 2},
      {"unknown type wraps at 55", std::string(56, 'a'), "shot", 2},
      {"each line break piece counts, empty pieces count one", "abc\n\n  x  ", "action", 3},
      {"white space only is one line", "   ", "action", 1},
      {"trailing no-break space is trimmed like the browser's trim",
       std::string(60, 'a') + "\xc2\xa0", "action", 1},
      {"leading ideographic space is trimmed", "\xe3\x80\x80" + std::string(60, 'a'), "action", 1},
      {"length counts characters, not bytes", std::string(30, 'a') + "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "dialogue", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(estimateLines(c.text, c.type), c.lines) << c.name;
}

// The height is the line count plus spacing. A one-line action is 1 + 0.5 and 200 characters are 4
// + 0.5, while dialogue, whose spacing counts as 1 here, comes to 2.
TEST(PageMetrics, PageViewHeightCountsZeroSpacingAsOne) {
  EXPECT_DOUBLE_EQ(pageViewHeight("x", "action"), 1.5);
  EXPECT_DOUBLE_EQ(pageViewHeight("x", "heading"), 2.5);
  EXPECT_DOUBLE_EQ(pageViewHeight("x", "dialogue"), 2);
  EXPECT_DOUBLE_EQ(pageViewHeight("x", "whatever"), 2);
  EXPECT_DOUBLE_EQ(pageViewHeight(std::string(200, 'a'), "action"), 4.5);
}

TEST(PageMetrics, SixtyShortActionsPutThirtySixOnPageOne) {
  Document doc;
  for (int i = 0; i < 60; ++i) doc.appendBlock(element(ElementType::Action, "Short."));
  auto starts = calculatePageStarts(doc);
  ASSERT_EQ(starts.size(), 1u);
  // The first 36 actions use 54 units. The next would fit alone at 55.5, but together with the
  // action after it the total is 57, so it opens page 2.
  EXPECT_EQ(starts[0].index, 36u);
  EXPECT_EQ(starts[0].key, doc.block(36).key);
  EXPECT_EQ(starts[0].page, 2);
  EXPECT_FALSE(starts[0].manual);
}

TEST(PageMetrics, ManualBreaks) {
  // Two breaks in a row skip a page number; a break at the very start leaves page 1 empty.
  auto doc = docOf({element(ElementType::Action, "a"), makePageBreak(), makePageBreak(),
                    element(ElementType::Action, "b")});
  // The fields are index, key, page and manual. Text a is on page 1 and each break adds one, so b
  // at index 3 is on page 3; the breaks themselves get no entry.
  EXPECT_EQ(calculatePageStarts(doc), (std::vector<PageStart>{{3, doc.block(3).key, 3, true}}));

  auto atStart = docOf({makePageBreak(), element(ElementType::Heading, "INT. A")});
  EXPECT_EQ(calculatePageStarts(atStart),
            (std::vector<PageStart>{{1, atStart.block(1).key, 2, true}}));
}

TEST(PageMetrics, KeepTogetherMovesHeadingAndCue) {
  // 34 actions use 51 units; a heading (2.5) with a cue (1.5) and a long dialogue (1 + 5) demands
  // 10 and moves, leaving the rest of page 1 empty.
  Document doc;
  for (int i = 0; i < 34; ++i) doc.appendBlock(element(ElementType::Action, "a"));
  doc.appendBlock(element(ElementType::Heading, "INT. ROOM - DAY"));
  doc.appendBlock(element(ElementType::Character, "ANNA"));
  doc.appendBlock(element(ElementType::Dialogue, std::string(35 * 5, 'w')));
  auto starts = calculatePageStarts(doc);
  ASSERT_EQ(starts.size(), 1u);
  // Heading and cue alone would only reach 55 units. It is the dialogue tied to the cue that
  // raises the total to 61 and pulls the heading along.
  EXPECT_EQ(starts[0].index, 34u);

  // A cue whose next two elements do not fit moves; the heading and action before it stay.
  Document cue;
  for (int i = 0; i < 32; ++i) cue.appendBlock(element(ElementType::Action, "a"));  // 48
  cue.appendBlock(element(ElementType::Heading, "INT. ROOM"));                     // 50.5
  cue.appendBlock(element(ElementType::Action, "b"));                              // 52
  cue.appendBlock(element(ElementType::Character, "ANNA"));  // demands 1.5 + 6 + 2
  cue.appendBlock(element(ElementType::Dialogue, std::string(35 * 5, 'w')));
  cue.appendBlock(element(ElementType::Parenthetical, "(beat)"));
  starts = calculatePageStarts(cue);
  ASSERT_EQ(starts.size(), 1u);
  // Index 34 is the cue, as the heading is at 32 and the action at 33. With 52 units used, its
  // demand of 9.5 would reach 61.5.
  EXPECT_EQ(starts[0].index, 34u);
}

TEST(PageMetrics, OutlinesTakeNoSpaceAndEmptyDocumentHasNoStarts) {
  EXPECT_TRUE(calculatePageStarts(Document{}).empty());
  Document plain, withOutlines;
  for (int i = 0; i < 60; ++i) {
    plain.appendBlock(element(ElementType::Action, "a"));
    withOutlines.appendBlock(makeOutline(1, "# Act"));
    withOutlines.appendBlock(element(ElementType::Action, "a"));
  }
  auto a = calculatePageStarts(plain);
  auto b = calculatePageStarts(withOutlines);
  ASSERT_EQ(a.size(), b.size());
  // In the second document the action numbered n sits at index 2n + 1, behind its outline. The
  // page thus starts at the action itself and not at the outline before it.
  EXPECT_EQ(b[0].index, 2 * a[0].index + 1);
}

// An element taller than a page is not split. It moves off page 1, takes page 2 by itself, and the
// short action after it starts page 3, so no page number is skipped for the overflow.
TEST(PageMetrics, TallElementStartsPageAndOverfillsIt) {
  auto doc = docOf({element(ElementType::Action, "a"),
                    element(ElementType::Action, std::string(60 * 70, 'x')),
                    element(ElementType::Action, "b")});
  auto starts = calculatePageStarts(doc);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0].index, 1u);
  EXPECT_EQ(starts[1].index, 2u);
  EXPECT_EQ(starts[1].page, 3);
}

TEST(PageMetrics, ElementWithoutTypeIsSkippedButCountsInLookahead) {
  Block untyped = element(ElementType::Action, "x");
  untyped.scriptType = std::string();
  Document doc;
  for (int i = 0; i < 37; ++i) doc.appendBlock(element(ElementType::Action, "a"));
  doc.appendBlock(untyped);
  auto starts = calculatePageStarts(doc);
  // At 54 units the last action alone (1.5) would fit, but it demands 1.5 + 2 for the untyped
  // element after it and moves; the untyped element itself never starts a page.
  ASSERT_EQ(starts.size(), 1u);
  // Index 36 is the last typed action. The untyped element follows at 37 and must not add a second
  // entry.
  EXPECT_EQ(starts[0].index, 36u);
}

}  // namespace
}  // namespace penlore::editor
