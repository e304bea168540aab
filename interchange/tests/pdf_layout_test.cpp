#include "interchange/pdf_layout.h"

#include <gtest/gtest.h>

#include "interchange/tests/test_documents.h"

namespace penlore::interchange {
namespace {

using testing::docOf;
using testing::El;

TEST(PdfLayout, Wrapping) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t width;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty text is one empty line", "  \t ", 10, {""}},
      {"greedy fill at exactly the width", "aaaa bbbb cc dd", 9, {"aaaa bbbb", "cc dd"}},
      {"runs of white space collapse", "  one \n\t two  ", 60, {"one two"}},
      {"a long word stands alone and is not split", "a abcdefghijkl b", 5, {"a", "abcdefghijkl", "b"}},
      {"width counts characters, not bytes", "\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9", 5, {"\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9"}},
  };
  for (const auto& c : cases) EXPECT_EQ(wrapText(c.text, c.width), c.lines) << c.name;

  // 100 characters of dialogue wrap at 35 into three or more lines.
  std::string hundred;
  for (int i = 0; i < 20; ++i) hundred += "word ";
  auto lines = wrapParagraph({"dialogue", 0, {hundred}});
  EXPECT_GE(lines.size(), 3u);
  for (const auto& l : lines) EXPECT_LE(l.size(), 35u);
}

TEST(PdfLayout, ReadingKeepsScreenplayElementsOnly) {
  editor::Document doc = docOf({{"outline", "# Act"}, {"heading", "INT. A"}, {"page-break", ""},
                                {"paragraph", "plain"}, {"action", "Go", 3}});
  editor::Block split = testing::blockOf({"dialogue", "left"});
  split.children.push_back(editor::makeLineBreak());
  split.children.push_back(editor::makeTextRun("right", 8));
  split.children.push_back(editor::makeTabRun());
  split.children.push_back(editor::makeTextRun("tabbed"));
  doc.appendBlock(split);
  auto paragraphs = exportParagraphs(doc);
  ASSERT_EQ(paragraphs.size(), 3u);
  EXPECT_EQ(paragraphs[0].type, "heading");
  EXPECT_EQ(paragraphs[1].format, 3);
  EXPECT_EQ(paragraphs[2].format, 0);  // the first segment's format
  EXPECT_EQ(wrapParagraph(paragraphs[2]), (std::vector<std::string>{"left", "right tabbed"}));
}

TEST(PdfLayout, PaginationKeepsElementsTogether) {
  // 35 one-line actions use 52.5 units. A heading (2.5), an action (1.5) and a cue (1.5) demand
  // 5.5 > 3.5 left, so the heading starts page 2; an action alone would have fitted.
  std::vector<El> els(35, El{"action", "a"});
  els.push_back({"heading", "INT. B"});
  els.push_back({"action", "b"});
  els.push_back({"character", "CY"});
  auto pages = paginate(exportParagraphs(docOf(els)));
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].lines.size(), 35u);
  EXPECT_EQ(pages[1].number, 2);
  EXPECT_EQ(pages[1].lines[0].text, "INT. B");

  // Dialogue adds no spacing in print: 56 one-line dialogues fill exactly one page; with a 57th,
  // the 56th demands itself and the next and moves.
  EXPECT_EQ(paginate(exportParagraphs(docOf(std::vector<El>(56, El{"dialogue", "d"})))).size(), 1u);
  auto full = paginate(exportParagraphs(docOf(std::vector<El>(57, El{"dialogue", "d"}))));
  ASSERT_EQ(full.size(), 2u);
  EXPECT_EQ(full[0].lines.size(), 55u);
  // An empty element prints one empty line and keeps its spacing.
  auto empty = paginate(exportParagraphs(docOf({{"action", ""}})));
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].lines[0].text, "");
}

TEST(PdfLayout, PlacementOnTheSheet) {
  auto sheets = placePages(paginate(exportParagraphs(
      docOf({{"heading", "INT. A"}, {"action", "act"}, {"character", "ANNA"}, {"parenthetical", "(soft)"},
             {"dialogue", "Hi."}, {"transition", "CUT TO:"}}))));
  ASSERT_EQ(sheets.size(), 1u);
  struct Expect {
    double x, y;
  } expected[] = {{108, 72}, {108, 90}, {252, 108}, {216, 120}, {180, 132}, {396, 150}};
  ASSERT_EQ(sheets[0].lines.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_DOUBLE_EQ(sheets[0].lines[i].x, expected[i].x) << i;
    EXPECT_DOUBLE_EQ(sheets[0].lines[i].y, expected[i].y) << i;
  }
}

TEST(PdfLayout, FullPageKeepsItsLastBaselineAndTallParagraphContinues) {
  // 56 dialogues: the last baseline is 72 + 55 * 12 = 732, kept where pagination put it.
  auto full = placePages(paginate(exportParagraphs(docOf(std::vector<El>(56, El{"dialogue", "d"})))));
  ASSERT_EQ(full.size(), 1u);
  EXPECT_DOUBLE_EQ(full[0].lines.back().y, 732);

  // A paragraph of 70 lines would run off the sheet: its last 14 lines go on the next sheet, and
  // the sheets after it are numbered on.
  std::string tall;
  for (int i = 0; i < 70; ++i) tall += std::string(59, 'x') + " ";
  auto sheets = placePages(paginate(exportParagraphs(docOf({{"action", "before"}, {"action", tall}, {"action", "after"}}))));
  ASSERT_EQ(sheets.size(), 4u);
  EXPECT_EQ(sheets[1].lines.size(), 56u);
  EXPECT_EQ(sheets[2].lines.size(), 14u);
  EXPECT_DOUBLE_EQ(sheets[2].lines[0].y, 72);
  for (const auto& sheet : sheets)
    for (const auto& line : sheet.lines) EXPECT_LE(line.y, 732);
  EXPECT_EQ(sheets[3].number, 4);
  EXPECT_EQ(sheets[3].lines[0].text, "after");
}

}  // namespace
}  // namespace penlore::interchange
