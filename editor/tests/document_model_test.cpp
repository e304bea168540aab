/*
 * Checks the document model without an editor: element type names, node constructors, run merging,
 * outline levels and sections, and block keys. The outline tests share a helper that turns a short
 * string such as "1a2" into blocks, so that a position in the string is also a block index. In
 * outlines a smaller level number means a higher rank.
 */
#include <gtest/gtest.h>

#include "editor/document.h"
#include "editor/element_type.h"
#include "editor/nodes.h"
#include "editor/outline.h"

namespace penlore::editor {
namespace {

// Builds a document from a compact outline: "1" "2" "3" are outline levels, "a" an action.
Document outlineDoc(std::string_view shape) {
  // One character gives one block: '2' adds an outline of level 2 with the text "## T", and a
  // non-digit adds an action with the text "x".
  Document doc;
  for (char c : shape) {
    if (c >= '0' && c <= '9') {
      int level = c - '0';
      doc.appendBlock(makeOutline(level, std::string(outlinePrefix(level)) + "T"));
    } else {
      doc.appendBlock(makeScriptParagraph(ElementType::Action, "x"));
    }
  }
  return doc;
}

TEST(ElementTypes, NamesLabelsAndTheReaderDefault) {
  EXPECT_EQ(elementTypeName(ElementType::Heading), "heading");
  EXPECT_EQ(elementTypeLabel(ElementType::Heading), "Scene");
  EXPECT_EQ(elementTypeFromName("parenthetical"), ElementType::Parenthetical);
  // Names are matched with their case, so the capitalised form is not a type.
  EXPECT_FALSE(elementTypeFromName("Heading"));
  Block missing = makeScriptParagraph(ElementType::Action);
  // A block without a type counts as action for the reader but has no type for the editor. An
  // unknown name such as "shot" is not turned into action even by the reader.
  missing.scriptType.reset();
  EXPECT_EQ(readerElementType(missing), ElementType::Action);
  EXPECT_FALSE(editorElementType(missing));
  Block unknown = makeScriptParagraph(ElementType::Action);
  unknown.scriptType = "shot";
  EXPECT_FALSE(readerElementType(unknown));
  EXPECT_FALSE(readerElementType(makePageBreak()));
}

TEST(Nodes, ConstructorsAndKindTests) {
  EXPECT_TRUE(isPageBreak(makePageBreak()));
  EXPECT_TRUE(isOutline(makeOutline(2)));
  EXPECT_TRUE(isScriptParagraph(makeScriptParagraph(ElementType::Dialogue)));
  EXPECT_EQ(getScriptType(makeScriptParagraph(ElementType::Dialogue)), ElementType::Dialogue);
  InlineNode mark = makeCommentMark("text", "id-1");
  EXPECT_TRUE(isCommentMark(mark));
  // Yellow is the colour of a mark made without one.
  EXPECT_EQ(getColor(mark), "yellow");
  EXPECT_EQ(getCommentId(mark), "id-1");
  EXPECT_EQ(makeCommentMark("t", "id", "rose").color, "rose");
}

TEST(Nodes, DisplayTitleDropsOnlyTheOwnLevelsPrefix) {
  struct Case {
    int level;
    const char* text;
    const char* title;
  } cases[] = {{1, "# Act One", "Act One"},  {2, "## Chase", "Chase"},
               {3, "### Beat", "Beat"},      {1, "## Chase", "## Chase"},
               {2, "Plain", "Plain"},        {4, "# X", "# X"}};
  // The prefix is dropped only if it belongs to the block's own level: "## Chase" loses it at
  // level 2 and keeps it at level 1. Level 4 has no prefix to drop from "# X".
  for (const auto& c : cases)
    EXPECT_EQ(getDisplayTitle(makeOutline(c.level, c.text)), c.title) << c.text;
}

TEST(Nodes, NormalizeMergesPlainRunsButNeverCommentMarks) {
  Block b = makeScriptParagraph(ElementType::Action);
  // Of these runs only "a" and "b" merge, as they are equal in format and mode. The empty run
  // disappears, and "d" and "e" stay apart although they share the comment id, because each mark
  // is a node of its own.
  b.children = {makeTextRun("a"), makeTextRun("b"), makeTextRun("c", format_bits::kBold),
                makeTextRun(""), makeCommentMark("d", "c1"), makeCommentMark("e", "c1"),
                makeTextRun("f"), makeLineBreak(), makeTextRun("g")};
  InlineNode token = makeTextRun("h");
  // The mode alone keeps "h" apart from the plain "g" before it and the plain "i" after it.
  token.mode = "token";
  b.children.push_back(token);
  b.children.push_back(makeTextRun("i"));
  normalizeRuns(b.children);
  std::vector<std::string> texts;
  for (const auto& r : b.children) texts.push_back(std::string(r.contribution()));
  EXPECT_EQ(texts, (std::vector<std::string>{"ab", "c", "d", "e", "f", "\n", "g", "h", "i"}));
  EXPECT_EQ(b.text(), "abcdef\nghi");
}

TEST(Outline, LevelFromPrefix) {
  EXPECT_EQ(outlineLevelFromPrefix("### Beat"), 3);
  EXPECT_EQ(outlineLevelFromPrefix("## Seq"), 2);
  EXPECT_EQ(outlineLevelFromPrefix("# Act"), 1);
  // The blank belongs to the prefix, and the prefix must stand at the very start of the text.
  EXPECT_FALSE(outlineLevelFromPrefix("#Act"));
  EXPECT_FALSE(outlineLevelFromPrefix("####"));
  EXPECT_FALSE(outlineLevelFromPrefix(" # Act"));
}

TEST(Outline, ClampFollowsTheHeadingsBefore) {
  struct Case {
    const char* shape;  // headings before the new one
    int requested;
    int expected;
  } cases[] = {
      {"", 3, 1},    {"", 2, 1},     {"a", 1, 1},   {"1", 3, 2},  {"1a", 2, 2},
      {"12", 3, 3},  {"123", 3, 3},  {"121", 3, 2}, {"2", 2, 1},  {"2", 3, 1},
      {"12", 7, 1},  {"1", 0, 1},    {"13", 3, 2},
  };
  // A level is granted only below an open heading of the level above. After "12" a request for 3
  // gives 3, but after "121" it gives 2, because the second level 1 closed the level 2. Requests
  // outside the range, such as 0 and 7, give 1.
  for (const auto& c : cases) {
    Document doc = outlineDoc(c.shape);
    // This action stands in the place of the new heading, so the headings before it are those of
    // the whole shape.
    doc.appendBlock(makeScriptParagraph(ElementType::Action));
    auto before = outlinesBefore(doc, doc.size() - 1);
    EXPECT_EQ(clampOutlineLevel(c.requested, doc, before), c.expected)
        << c.shape << " requesting " << c.requested;
  }
}

TEST(Outline, SectionEndsAtTheNextHeadingOfTheSameOrHigherRank) {
  Document doc = outlineDoc("1a2aa3a2a1a");
  // index:                   0123456789A
  struct Case {
    // A section starts after its heading, and last is one past its end. The level 2 at index 2
    // takes in the level 3 at 5 and stops at the next level 2, giving 3 to 7; the last section
    // runs to the document's size, 11.
    std::size_t heading, first, last;
  } cases[] = {{0, 1, 9}, {2, 3, 7}, {5, 6, 7}, {7, 8, 9}, {9, 10, 11}};
  for (const auto& c : cases) {
    BlockRange r = outlineSection(doc, c.heading);
    EXPECT_EQ(r.first, c.first) << c.heading;
    EXPECT_EQ(r.last, c.last) << c.heading;
  }
  // The heading at index 5 is not counted among those before it.
  EXPECT_EQ(outlinesBefore(doc, 5), (std::vector<std::size_t>{0, 2}));
}

TEST(Outline, PromoteLowersLevelsAndKeepsText) {
  Document doc = outlineDoc("123");
  // Level 1 is already the top and stays, while 2 becomes 1 and 3 becomes 2. The text keeps its
  // old prefix, so a promoted block can hold "## T" at level 1.
  promoteOutlines(doc, {0, 1, 2});
  EXPECT_EQ(getOutlineLevel(doc.block(0)), 1);
  EXPECT_EQ(getOutlineLevel(doc.block(1)), 1);
  EXPECT_EQ(getOutlineLevel(doc.block(2)), 2);
  EXPECT_EQ(doc.block(1).text(), "## T");
}

TEST(Document, KeysAreStableAndLookupUsesThem) {
  Document doc = outlineDoc("aaa");
  NodeKey middle = doc.block(1).key;
  // Inserting in front moves the middle block from index 1 to 2, while its key stays the same.
  doc.insertBlock(0, makePageBreak());
  EXPECT_EQ(doc.indexOf(middle), 2u);
  // The second argument, 3, is not the block's index, and the answer is still 2.
  EXPECT_EQ(doc.indexOf(middle, 3), 2u);
  doc.eraseBlock(2);
  EXPECT_FALSE(doc.indexOf(middle));
  NodeKey fresh = doc.appendBlock(makePageBreak());
  // The key of the erased block is not given to the next new one, so a key kept from before cannot
  // point to the wrong block.
  EXPECT_NE(fresh, middle);
}

}  // namespace
}  // namespace penlore::editor
