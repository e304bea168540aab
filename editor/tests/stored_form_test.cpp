/*
 * Pins the JSON in which documents are stored, by reading it with readStoredDocument, writing it
 * with writeStoredDocument and comparing the text exactly. Valid content in the written form has
 * to come back byte for byte, including values the editor does not know. Looser input is accepted
 * and comes out in the normal form, while unknown nodes and broken structure are refused with an
 * error message. The remaining tests cover block keys, comparison, copies and the reader for a
 * single block.
 */
#include "editor/stored_form.h"

#include <gtest/gtest.h>

#include "editor/element_type.h"
#include "editor/nodes.h"

namespace penlore::editor {
namespace {

// The adjacent raw strings join into one line without any white space. Key order matters because
// results are compared as text: the shared keys come first and a block's own key, such as
// scriptType, follows version.
const std::string kKitchen =
    R"({"root":{"children":[{"children":[{"detail":0,"format":0,"mode":"normal","style":"",)"
    R"("text":"INT. KITCHEN - DAY","type":"text","version":1}],"direction":"ltr","format":"",)"
    R"("indent":0,"type":"script-paragraph","version":1,"scriptType":"heading"}],)"
    R"("direction":"ltr","format":"","indent":0,"type":"root","version":1}})";

// A failed read is returned as text starting with ERROR, so the caller's comparison fails and
// shows the reason, and the missing document is never dereferenced.
std::string roundTrip(std::string_view content) {
  auto doc = readStoredDocument(content);
  if (!doc) return "ERROR: " + doc.errorMessage();
  return writeStoredDocument(*doc);
}

// Wraps block JSON in the stored root.
std::string withBlocks(const std::string& blocks) {
  return R"({"root":{"children":[)" + blocks +
         R"(],"direction":"ltr","format":"","indent":0,"type":"root","version":1}})";
}

// The same text must result from a document built in memory and from one that was loaded, so the
// writer cannot depend on anything that only loading provides.
TEST(StoredForm, WritesTheSingleSceneHeadingDocumentExactly) {
  Document doc;
  doc.appendBlock(makeScriptParagraph(ElementType::Heading, "INT. KITCHEN - DAY"));
  EXPECT_EQ(writeStoredDocument(doc), kKitchen);
  EXPECT_EQ(roundTrip(kKitchen), kKitchen);
}

// Each row is both input and expected output, so a dropped key, a changed order or a filled-in
// default fails it. Values outside the known set must survive too: script type shot, the number 7
// as a script type, and outline levels 4 and 2.5. A missing script type may not be replaced by a
// default. In the text row, the control character stays escaped while Cyrillic and the emoji stay
// as plain UTF-8.
TEST(StoredForm, EveryNodeKindSurvivesLoadAndWriteByteForByte) {
  struct Case {
    const char* name;
    std::string blocks;
  } cases[] = {
      {"page break", R"({"type":"page-break","version":1})"},
      {"outline level 2",
       R"({"children":[{"detail":0,"format":0,"mode":"normal","style":"","text":"## Chase","type":"text","version":1}],"direction":"ltr","format":"","indent":0,"type":"outline","version":1,"outlineLevel":2})"},
      {"comment mark, tab and line break",
       R"({"children":[{"detail":0,"format":0,"mode":"normal","style":"","text":"She ","type":"text","version":1},{"detail":0,"format":0,"mode":"normal","style":"","text":"runs","type":"inline-comment","version":1,"commentId":"0b6a4c9e-7d1f-4c2a-9d7e-3f1a2b3c4d5e","color":"blue"},{"type":"linebreak","version":1},{"detail":0,"format":0,"mode":"normal","style":"","text":"\t","type":"tab","version":1}],"direction":"ltr","format":"","indent":0,"type":"script-paragraph","version":1,"scriptType":"action"})"},
      {"plain paragraph always writes textFormat and textStyle",
       R"({"children":[],"direction":null,"format":"center","indent":1,"type":"paragraph","version":1,"textFormat":3,"textStyle":"color: red;"})"},
      {"unknown script type kept",
       R"({"children":[],"direction":"rtl","format":"","indent":0,"type":"script-paragraph","version":1,"scriptType":"shot"})"},
      {"missing script type stays missing",
       R"({"children":[],"direction":"ltr","format":"","indent":0,"type":"script-paragraph","version":1})"},
      {"non-string script type kept verbatim",
       R"({"children":[],"direction":"ltr","format":"","indent":0,"type":"script-paragraph","version":1,"scriptType":7})"},
      {"unknown outline level kept",
       R"({"children":[],"direction":"ltr","format":"","indent":0,"type":"outline","version":1,"outlineLevel":4})"},
      {"fractional outline level kept",
       R"({"children":[],"direction":"ltr","format":"","indent":0,"type":"outline","version":1,"outlineLevel":2.5})"},
      {"other format bits, detail, mode and style kept",
       R"({"children":[{"detail":2,"format":1045,"mode":"token","style":"font-size: 20px;","text":"x","type":"text","version":1}],"direction":"ltr","format":"","indent":0,"type":"script-paragraph","version":1,"scriptType":"dialogue"})"},
      {"escaped text",
       R"({"children":[{"detail":0,"format":0,"mode":"normal","style":"","text":"\"q\" \\ \u0001 Привет 🎬","type":"text","version":1}],"direction":"ltr","format":"","indent":0,"type":"script-paragraph","version":1,"scriptType":"character"})"},
  };
  for (const auto& c : cases) {
    std::string content = withBlocks(c.blocks);
    EXPECT_EQ(roundTrip(content), content) << c.name;
  }
}

// Here input and output differ on purpose. Left-out text fields such as mode and style are filled
// in, unknown keys are dropped, and a comment mark without a colour becomes yellow. Level 3.0 is
// written as 3, whereas the fractional 2.5 in the previous test is kept. A root without children
// gives a document with no blocks and a null direction.
TEST(StoredForm, LoadToleratesAndNormalises) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  } cases[] = {
      {"unknown keys ignored, key order free",
       R"({"extra":1,"root":{"type":"root","version":1,"indent":0,"format":"","direction":"ltr","children":[{"scriptType":"heading","type":"script-paragraph","children":[{"type":"text","text":"INT. KITCHEN - DAY","foo":{"bar":[1,2]}}],"direction":"ltr","format":"","indent":0,"version":1,"$":{}}]}})",
       kKitchen},
      {"textFormat and textStyle of a screenplay element are not restored",
       withBlocks(R"({"children":[],"direction":"ltr","format":"","indent":0,"type":"script-paragraph","version":1,"textFormat":1,"textStyle":"x","scriptType":"action"})"),
       withBlocks(R"({"children":[],"direction":"ltr","format":"","indent":0,"type":"script-paragraph","version":1,"scriptType":"action"})")},
      {"comment mark without colour gets yellow",
       withBlocks(R"({"children":[{"detail":0,"format":0,"mode":"normal","style":"","text":"a","type":"inline-comment","version":1,"commentId":"c1"}],"direction":"ltr","format":"","indent":0,"type":"script-paragraph","version":1,"scriptType":"action"})"),
       withBlocks(R"({"children":[{"detail":0,"format":0,"mode":"normal","style":"","text":"a","type":"inline-comment","version":1,"commentId":"c1","color":"yellow"}],"direction":"ltr","format":"","indent":0,"type":"script-paragraph","version":1,"scriptType":"action"})")},
      {"root without children is an empty document",
       R"({"root":{"type":"root"}})",
       R"({"root":{"children":[],"direction":null,"format":"","indent":0,"type":"root","version":1}})"},
      {"integral float levels read as integers",
       withBlocks(R"({"children":[],"direction":"ltr","format":"","indent":0,"type":"outline","version":1,"outlineLevel":3.0})"),
       withBlocks(R"({"children":[],"direction":"ltr","format":"","indent":0,"type":"outline","version":1,"outlineLevel":3})")},
      {"empty string is one empty action element",
       "",
       withBlocks(R"({"children":[],"direction":"ltr","format":"","indent":0,"type":"script-paragraph","version":1,"scriptType":"action"})")},
  };
  for (const auto& c : cases) EXPECT_EQ(roundTrip(c.input), c.expected) << c.name;
}

// Content may arrive as a JSON string that itself holds the document's JSON. The reader has to
// unwrap that layer, and writing gives the plain form again, so the double encoding does not
// persist.
TEST(StoredForm, ContentEncodedTwiceLoadsLikeTheSingleForm) {
  std::string twice = "\"";
  for (char ch : kKitchen) {
    // Escaping quotes and backslashes is enough here because the sample holds no control
    // characters; a sample with line breaks would need more.
    if (ch == '"' || ch == '\\') twice += '\\';
    twice += ch;
  }
  twice += '"';
  EXPECT_EQ(roundTrip(twice), kKitchen);
}

// Blocks and inline nodes are not interchangeable: a paragraph inside a block and text directly
// under the root are both refused, although each type is known. Every refusal must come back as an
// error result with a message.
TEST(StoredForm, RefusesUnknownNodesAndMalformedStructure) {
  struct Case {
    const char* name;
    std::string input;
    const char* error;
  } cases[] = {
      {"unknown block type", withBlocks(R"({"type":"image","version":1})"), "Unknown node type"},
      {"unknown inline type",
       withBlocks(R"({"children":[{"type":"emoji"}],"type":"script-paragraph"})"),
       "Unknown node type"},
      {"block inside a block",
       withBlocks(R"({"children":[{"type":"paragraph"}],"type":"script-paragraph"})"),
       "cannot be inside a block"},
      {"text at the top level", withBlocks(R"({"type":"text","text":"x"})"),
       "cannot be a top-level block"},
      {"no root", R"({"children":[]})", "no root"},
      {"not JSON", "{\"root\":", ""},
      {"a number", "42", "not a JSON object"},
      {"string holding garbage", "\"not json\"", ""},
      {"children not an array", R"({"root":{"children":{}}})", "not an array"},
  };
  for (const auto& c : cases) {
    auto doc = readStoredDocument(c.input);
    // Fatal, because the next line reads the error message, which is only meaningful after a
    // failed read. One row that loads by mistake therefore ends the whole loop.
    ASSERT_FALSE(doc.ok()) << c.name;
    // Only part of the message is compared, so its wording can grow around that part. For rows
    // with an empty expected text, find returns 0 and the check comes down to the read having
    // failed.
    EXPECT_NE(doc.errorMessage().find(c.error), std::string::npos)
        << c.name << ": " << doc.errorMessage();
  }
}

// The two page breaks have identical content, so only their keys can tell them apart. The written
// form contains no keys, yet the document read back from it must equal the first.
TEST(StoredForm, BlocksGetDistinctKeysAndDocumentsCompareByContent) {
  auto a = readStoredDocument(withBlocks(R"({"type":"page-break"},{"type":"page-break"})"));
  ASSERT_TRUE(a.ok());
  EXPECT_NE(a->block(0).key, a->block(1).key);
  auto b = readStoredDocument(writeStoredDocument(*a));
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(*a, *b);
  Document copy = *b;
  // If the copy still shared this block when it was changed, b would change as well and the
  // comparison after it would fail.
  setScriptType(copy.mutableBlock(0), ElementType::Action);  // copy-on-write: b is untouched
  EXPECT_EQ(*a, *b);
}

// This reader takes one block's JSON without the root around it. A root node is refused, since it
// is the container and not a block.
TEST(StoredForm, SingleBlockReader) {
  auto block = readStoredBlock(R"({"type":"outline","outlineLevel":1,"children":[]})");
  ASSERT_TRUE(block.ok());
  EXPECT_TRUE(isOutline(*block));
  EXPECT_FALSE(readStoredBlock(R"({"type":"root"})").ok());
}

}  // namespace
}  // namespace penlore::editor
