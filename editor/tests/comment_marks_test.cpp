/*
 * Checks how comment marks are put on a block or a selection, recoloured, removed, and carried
 * along when text is split or moved. Most tests load a block with hand-made runs, call one
 * operation, and compare the runs written as a string, so run boundaries are checked as well as
 * text. Where the change itself matters, a listener records its tags, which shows that an
 * operation makes one tagged change, or none when there is nothing to do.
 */
#include "editor/comment_marks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "editor/nodes.h"
#include "editor/tests/editor_test_helpers.h"

namespace penlore::editor {
namespace {

using testing::Fixture;
using testing::describe;
using testing::run;

// Runs written one after another, joined by " + ": plain `text`, bold `*text*`, a tab `\t`,
// a line break `\n`, a comment mark `[id/color:text]` (its text written as a run's).
std::string runs(const Block& block) {
  std::string out;
  for (const InlineNode& r : block.children) {
    if (!out.empty()) out += " + ";
    // A tab or line break run is written as two characters, backslash and letter, so it differs
    // from a run that merely contains the character.
    std::string text = isLineBreak(r) ? "\\n" : isTab(r) ? "\\t" : r.text;
    if (r.format & format_bits::kBold) text = "*" + text + "*";
    // Italic wraps bold, so a run with both reads "_*x*_". Underline and uppercase are not shown;
    // a test that cares about them must look at `format` itself.
    if (r.format & format_bits::kItalic) text = "_" + text + "_";
    out += isCommentMark(r) ? "[" + r.commentId + "/" + r.color + ":" + text + "]" : text;
  }
  return out;
}

// Gives block `index` these runs (a load: no undo step, no tags heard).
void setRuns(Editor& editor, std::size_t index, std::vector<InlineNode> children) {
  editor.update([&](Transaction& tx) { tx.edit(index).children = std::move(children); }, {"skip-initial-load"},
                HistoryMode::Skip);
  (void)editor.takePatch();
}

InlineNode bold(std::string_view text) { return makeTextRun(text, format_bits::kBold); }

// Records the tag set of each change heard. The listener keeps a pointer to this object, so a log
// must not be moved, and no change may follow its end. Tests create it after loading their runs,
// which keeps the setup out of the count.
struct TagLog {
  explicit TagLog(Editor& editor) {
    editor.addChangeListener([this](const Document&, const std::set<std::string>& t) { tags.push_back(t); });
  }
  std::vector<std::set<std::string>> tags;
};

TEST(CommentMarks, MarkingABlockMarksEveryRunWithOneIdAndDropsBoldItalicUnderline) {
  Fixture f("action: x|\naction: other");
  // Three formats that marking drops and one, uppercase, that it must keep.
  InlineNode italicBoldUnderlined = makeTextRun("gone", format_bits::kBold | format_bits::kItalic |
                                                            format_bits::kUnderline | format_bits::kUppercase);
  setRuns(f.editor, 0,
          {makeTextRun("Hello "), bold("world"), makeTabRun(), makeCommentMark("old", "comment-a", "red"),
           makeLineBreak(), italicBoldUnderlined});
  TagLog log(f.editor);
  ASSERT_TRUE(markBlockWithComment(f.editor, f.editor.document().block(0).key, "comment-b", "blue"));
  // The older mark is taken over by the new comment, and the line break stays unmarked. The tab
  // becomes a mark holding a real tab character, hence "\t" here and "\\t" after the undo.
  // Neighbouring marks stay separate runs even where id, colour and format are now equal.
  EXPECT_EQ(runs(f.editor.document().block(0)),
            "[comment-b/blue:Hello ] + [comment-b/blue:world] + [comment-b/blue:\t] + [comment-b/blue:old] + \\n + "
            "[comment-b/blue:gone]");
  // Only the three dropped bits go; the others stay.
  EXPECT_EQ(f.editor.document().block(0).children.back().format, format_bits::kUppercase);
  EXPECT_EQ(runs(f.editor.document().block(1)), "other");
  ASSERT_EQ(log.tags.size(), 1u);
  EXPECT_TRUE(log.tags[0].contains(kCommentInsertTag));
  // One undo step takes the marks back.
  ASSERT_TRUE(f.editor.undo());
  // The undo also brings back the dropped formats and the older mark's own id and colour.
  EXPECT_EQ(runs(f.editor.document().block(0)), "Hello  + *world* + \\t + [comment-a/red:old] + \\n + _*gone*_");
}

TEST(CommentMarks, ABlockWithoutTextOrNotInTheDocumentIsNotMarked) {
  Fixture f("action: |\naction: text");
  TagLog log(f.editor);
  EXPECT_FALSE(markBlockWithComment(f.editor, f.editor.document().block(0).key, "comment-x", "yellow"));
  // The key stands for a block that is not in the document.
  EXPECT_FALSE(markBlockWithComment(f.editor, 999999, "comment-x", "yellow"));
  EXPECT_TRUE(log.tags.empty());
}

struct SelectionCase {
  const char* name;
  const char* text;  // the selection as the fixture writes it
  std::vector<std::string> expected;  // the runs of each block afterwards
};

class MarkSelection : public ::testing::TestWithParam<SelectionCase> {};

// Each block holds the runs "one " + *two* + " three"; the selection decides which are marked.
TEST_P(MarkSelection, MarksTheTouchedRunsWhole) {
  const SelectionCase& c = GetParam();
  Fixture f(c.text);
  // The new runs spell the same "one two three" as each case's text, so the offsets the fixture
  // selected still fit. The runs cover offsets 0 to 4, 4 to 7 and 7 to 13.
  for (std::size_t b = 0; b < f.editor.document().size(); ++b)
    setRuns(f.editor, b, {makeTextRun("one "), bold("two"), makeTextRun(" three")});
  Selection before = f.editor.selection();
  EXPECT_TRUE(markSelectionWithComment(f.editor, "comment-m", "green")) << c.name;
  for (std::size_t b = 0; b < c.expected.size(); ++b)
    EXPECT_EQ(runs(f.editor.document().block(b)), c.expected[b]) << c.name << " block " << b;
  // Marking changes runs but no text, so the selection's offsets must come out unchanged.
  EXPECT_EQ(f.editor.selection(), before) << c.name;
}

// Only touched runs lose their bold, so an unmarked "two" still reads "*two*". In "on[e tw]o
// three" the range 2 to 6 touches the first two runs; "[one ]two three" ends at 4, where the
// second run starts, and leaves that run alone. A caret at 7 takes "two", which ends there, while
// a caret at 0 has no run before it and takes the first.
const SelectionCase kSelectionCases[] = {
    {"inside_one_run", "action: o[n]e two three", {"[comment-m/green:one ] + *two* +  three"}},
    {"across_two_runs_takes_both_whole", "action: on[e tw]o three",
     {"[comment-m/green:one ] + [comment-m/green:two] +  three"}},
    {"ending_at_a_run_boundary_leaves_the_next", "action: [one ]two three", {"[comment-m/green:one ] + *two* +  three"}},
    {"caret_inside_a_run", "action: one t|wo three", {"one  + [comment-m/green:two] +  three"}},
    {"caret_at_block_start", "action: |one two three", {"[comment-m/green:one ] + *two* +  three"}},
    {"caret_between_runs_takes_the_one_before", "action: one two| three", {"one  + [comment-m/green:two] +  three"}},
    {"across_blocks",
     "action: one two th[ree\naction: one two three\naction: o]ne two three",
     {"one  + *two* + [comment-m/green: three]",
      "[comment-m/green:one ] + [comment-m/green:two] + [comment-m/green: three]",
      "[comment-m/green:one ] + *two* +  three"}},
};
// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Runs, MarkSelection, ::testing::ValuesIn(kSelectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommentMarks, NoSelectionMarksNothing) {
  // The text has neither a caret nor brackets, so nothing is selected.
  Fixture f("action: text");
  EXPECT_FALSE(markSelectionWithComment(f.editor, "comment-m", "green"));
  EXPECT_EQ(runs(f.editor.document().block(0)), "text");
}

TEST(CommentMarks, RecolouringChangesEveryMarkOfTheCommentInOneTaggedChange) {
  Fixture f("action: a|\naction: b\naction: c");
  setRuns(f.editor, 0, {makeCommentMark("first", "comment-1", "yellow"), makeCommentMark("other", "comment-2", "red")});
  setRuns(f.editor, 2, {makeTextRun("x "), makeCommentMark("second", "comment-1", "yellow")});
  TagLog log(f.editor);
  // The result counts marks: one in block 0 and one in block 2, both changed by a single update.
  EXPECT_EQ(setCommentMarksColor(f.editor, "comment-1", "teal"), 2u);
  EXPECT_EQ(runs(f.editor.document().block(0)), "[comment-1/teal:first] + [comment-2/red:other]");
  EXPECT_EQ(runs(f.editor.document().block(2)), "x  + [comment-1/teal:second]");
  ASSERT_EQ(log.tags.size(), 1u);
  EXPECT_TRUE(log.tags[0].contains(kCommentColorChangeTag));
  // An unknown id returns 0 and makes no change, so the log stays at one entry.
  EXPECT_EQ(setCommentMarksColor(f.editor, "comment-none", "teal"), 0u);
  EXPECT_EQ(log.tags.size(), 1u);
}

TEST(CommentMarks, UnmarkingKeepsTheTextAndItsFormatsAndMergesWithPlainNeighbours) {
  Fixture f("action: a|");
  InlineNode boldMark = makeCommentMark("bold words", "comment-1", "blue");
  boldMark.format = format_bits::kBold;
  setRuns(f.editor, 0, {bold("Very "), boldMark, makeTextRun(" plain"), makeCommentMark("kept", "comment-2")});
  TagLog log(f.editor);
  EXPECT_EQ(removeCommentMarks(f.editor, "comment-1"), 1u);
  // The unmarked run is bold like "Very " and joins it; " plain" has another format and stays a
  // run of its own. The mark made without a colour shows as yellow.
  EXPECT_EQ(runs(f.editor.document().block(0)), "*Very bold words* +  plain + [comment-2/yellow:kept]");
  ASSERT_EQ(log.tags.size(), 1u);
  EXPECT_TRUE(log.tags[0].contains(kCommentDeleteTag));
}

TEST(CommentMarks, MarksMoveWithTheirText) {
  // Splitting a marked run leaves both halves marks of the comment.
  Fixture f("action: x");
  setRuns(f.editor, 0, {makeCommentMark("Hello world", "comment-1", "pink")});
  // Offset 5 lies between "Hello" and " world", inside the single marked run.
  f.editor.update([](Transaction& tx) { tx.setCaret(0, 5); });
  run(f.editor, "Enter");
  ASSERT_EQ(f.editor.document().size(), 2u);
  EXPECT_EQ(runs(f.editor.document().block(0)), "[comment-1/pink:Hello]");
  EXPECT_EQ(runs(f.editor.document().block(1)), "[comment-1/pink: world]");
  // A moved block keeps its marks, and the first mark is what the hover button finds.
  f.editor.update([](Transaction& tx) { tx.move(1, 0); });
  // The second half now stands first, so block 0 is the one that was block 1.
  EXPECT_EQ(firstCommentIdInBlock(f.editor.document().block(0)), "comment-1");
  EXPECT_EQ(runs(f.editor.document().block(0)), "[comment-1/pink: world]");
  EXPECT_EQ(firstCommentIdInBlock(*std::make_shared<Block>(makeScriptParagraph(ElementType::Action, "x"))),
            std::nullopt);
}

TEST(CommentMarks, TheColourListHoldsTheSeventeenNames) {
  // The size and both end names are fixed here, so adding a colour or changing the first or last
  // one means changing this test.
  EXPECT_EQ(commentColorNames().size(), 17u);
  EXPECT_EQ(commentColorNames().front(), "neutral");
  EXPECT_EQ(commentColorNames().back(), "rose");
  EXPECT_TRUE(isCommentColorName("emerald"));
  EXPECT_FALSE(isCommentColorName("magenta"));
}

}  // namespace
}  // namespace penlore::editor
