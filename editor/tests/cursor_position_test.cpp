/*
 * Checks the saved caret record in both directions: block points become node paths with offsets,
 * the record is written as JSON, and a parsed record is resolved back to points in a document. A
 * path holds the block index and then the child index, while a block point counts its offset
 * across the whole block. Parsing judges the shape of the record, and resolving judges whether it
 * fits the document, so the failure cases may stop at either stage.
 */
#include "editor/cursor_position.h"

#include <gtest/gtest.h>

#include "editor/nodes.h"

namespace penlore::editor {
namespace {

Document sample() {
  Document doc;
  doc.appendBlock(makeScriptParagraph(ElementType::Heading, "INT. HOUSE"));  // 0
  Block action = makeScriptParagraph(ElementType::Action);                  // 1
  // Across the block, "Go!" covers offsets 0 to 3, the line break 3 to 4, and the last run starts
  // at 4. Point {1, 7} is thus 3 units into child 2: two for the emoji and one for the blank.
  action.children = {makeTextRun("Go!"), makeLineBreak(), makeTextRun("🎬 now")};
  doc.appendBlock(action);
  doc.appendBlock(makePageBreak());                                     // 2
  doc.appendBlock(makeScriptParagraph(ElementType::Character));         // 3 (empty)
  return doc;
}

TEST(CursorPosition, WritesTheRecordWithItsKeyOrder) {
  // The fields are given in the order anchor path, anchor offset, focus path, focus offset, which
  // is also the key order of the JSON.
  CursorPosition p{{2, 0}, 4, {2, 0}, 4};
  EXPECT_EQ(writeCursorPosition(p),
            R"({"anchorPath":[2,0],"anchorOffset":4,"focusPath":[2,0],"focusOffset":4})");
  auto parsed = parseCursorPosition(writeCursorPosition(p));
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(*parsed, p);
}

TEST(CursorPosition, BuildsPathsFromBlockPointsAndResolvesThemBack) {
  Document doc = sample();
  struct Case {
    BlockPoint point;
    std::vector<std::int64_t> path;
    std::int64_t offset;
  } cases[] = {
      {{0, 4}, {0, 0}, 4},
      {{1, 3}, {1, 0}, 3},    // end of the first run, before the line break
      {{1, 4}, {1, 2}, 0},    // after the line break
      {{1, 7}, {1, 2}, 3},    // UTF-16: the emoji counts two units
      {{3, 0}, {3}, 0},       // empty block: element point
  };
  for (const auto& c : cases) {
    // The same point serves as anchor and focus, which makes every case a collapsed caret.
    CursorPosition p = cursorPositionFromPoints(doc, c.point, c.point);
    EXPECT_EQ(p.anchorPath, c.path);
    EXPECT_EQ(p.anchorOffset, c.offset);
    auto back = resolveCursorPosition(doc, p);
    ASSERT_TRUE(back.ok()) << back.errorMessage();
    // Going to a path and back must give the same point, also at 3 and 4, on either side of the
    // line break.
    EXPECT_EQ(back->anchor, c.point);
  }
}

TEST(CursorPosition, FailuresAreReportedDistinctly) {
  Document doc = sample();
  // The text "INT. HOUSE" has 10 units, so offset 10 would be its end and 11 is the first one
  // beyond it. A path that leads nowhere and an offset that does not fit have different codes,
  // since the first means that the nodes are gone and the second that they were found.
  struct Case {
    const char* name;
    std::string record;
    const char* code;
  } cases[] = {
      {"not JSON", "{oops", kCursorInvalidRecord},
      {"missing offsets", R"({"anchorPath":[0,0],"focusPath":[0,0]})", kCursorInvalidRecord},
      {"path of strings", R"({"anchorPath":["a"],"anchorOffset":0,"focusPath":[0],"focusOffset":0})",
       kCursorInvalidRecord},
      {"block beyond the end", R"({"anchorPath":[9,0],"anchorOffset":0,"focusPath":[0,0],"focusOffset":0})",
       kCursorNodesNotFound},
      {"child beyond the end", R"({"anchorPath":[0,5],"anchorOffset":0,"focusPath":[0,0],"focusOffset":0})",
       kCursorNodesNotFound},
      {"step into a page break", R"({"anchorPath":[2,0],"anchorOffset":0,"focusPath":[2,0],"focusOffset":0})",
       kCursorNodesNotFound},
      {"step below a run", R"({"anchorPath":[0,0,0],"anchorOffset":0,"focusPath":[0,0],"focusOffset":0})",
       kCursorNodesNotFound},
      {"offset beyond the text", R"({"anchorPath":[0,0],"anchorOffset":11,"focusPath":[0,0],"focusOffset":0})",
       kCursorInvalidSelection},
      {"negative offset", R"({"anchorPath":[0,0],"anchorOffset":-1,"focusPath":[0,0],"focusOffset":0})",
       kCursorInvalidSelection},
  };
  for (const auto& c : cases) {
    auto parsed = parseCursorPosition(c.record);
    std::string code;
    // A record that fails to parse gives its code here. One that parses must then fail against the
    // document, or the case itself is wrong.
    if (!parsed) {
      code = parsed.error().code;
    } else {
      auto resolved = resolveCursorPosition(doc, *parsed);
      ASSERT_FALSE(resolved.ok()) << c.name;
      code = resolved.error().code;
    }
    EXPECT_EQ(code, c.code) << c.name;
  }
}

}  // namespace
}  // namespace penlore::editor
