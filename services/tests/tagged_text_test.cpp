/*
 * Checks the text format in which each script element is one line, a tag in square brackets
 * followed by its text. Model answers are parsed from it into elements, while documents, stored
 * content and element lists are written to it. The parser is tested for tolerance, because answers
 * may hold prose, wrapped lines or unknown tags. The writer is tested for what it leaves out, and
 * the round trip ties both directions together.
 */
#include "services/tagged_text.h"

#include <gtest/gtest.h>

#include "common/log.h"
#include "editor/document.h"
#include "editor/nodes.h"
#include "editor/stored_form.h"

namespace penlore::services {
namespace {

using editor::ElementType;
using E = GeneratedElement;

// One answer with the elements it must give. The name also becomes part of the test's name, so it
// has to stay unique after the replacement of characters below.
struct AnswerCase {
  const char* name;
  const char* answer;
  std::vector<GeneratedElement> expected;
};

class ModelAnswers : public ::testing::TestWithParam<AnswerCase> {};

// Only the elements are compared here. The issues that the parser reports have their own test
// below.
TEST_P(ModelAnswers, ParseIntoElements) {
  common::LogCapture log;
  EXPECT_EQ(parseTaggedAnswer(GetParam().answer).elements, GetParam().expected);
}

// Text before the first tagged line is dropped. A later line without a known tag is trimmed and
// joined with one space to the last element kept. In the empty-element row the blank dialogue is
// not kept, so "still first" goes to the action and gives "First. still first".
INSTANTIATE_TEST_SUITE_P(
    RealOutputs, ModelAnswers,
    ::testing::Values(
        AnswerCase{"clean",
                   "[HEADING] INT. LAB - NIGHT\n[ACTION] Rain on glass.\n[CHARACTER] ADA\n[PAREN] quietly\n"
                   "[DIALOGUE] It works.\n[TRANSITION] CUT TO:",
                   {{ElementType::Heading, "INT. LAB - NIGHT"}, {ElementType::Action, "Rain on glass."},
                    {ElementType::Character, "ADA"}, {ElementType::Parenthetical, "quietly"},
                    {ElementType::Dialogue, "It works."}, {ElementType::Transition, "CUT TO:"}}},
        AnswerCase{"prose around the lines is dropped before and joined after",
                   "Sure! Here are your scenes:\n\n[HEADING] EXT. PIER - DAY\n[ACTION] Gulls.\n\n"
                   "I hope this helps!",
                   {{ElementType::Heading, "EXT. PIER - DAY"}, {ElementType::Action, "Gulls. I hope this helps!"}}},
        AnswerCase{"PARENTHETICAL is read as a parenthetical, SUBHEADING as a subheading",
                   "[CHARACTER] BO\n[PARENTHETICAL] beat\n[DIALOGUE] No.\n[SUBHEADING] LATER",
                   {{ElementType::Character, "BO"}, {ElementType::Parenthetical, "beat"},
                    {ElementType::Dialogue, "No."}, {ElementType::Subheading, "LATER"}}},
        AnswerCase{"an unknown tag is appended, tag included, to the previous element",
                   "[ACTION] The door opens.\n[NOTE] keep it short",
                   {{ElementType::Action, "The door opens. [NOTE] keep it short"}}},
        AnswerCase{"a wrapped dialogue line continues its element; blank lines and CRLF are ignored",
                   "[CHARACTER] ADA\r\n[DIALOGUE] I said\r\n\r\n   and I meant it.  \r\n",
                   {{ElementType::Character, "ADA"}, {ElementType::Dialogue, "I said and I meant it."}}},
        AnswerCase{"an empty element is dropped and does not become the current element",
                   "[ACTION] First.\n[DIALOGUE]   \nstill first",
                   {{ElementType::Action, "First. still first"}}},
        AnswerCase{"indented tags, no space after the tag, a cut-off last line",
                   "   [HEADING]INT. CAR - DAY\n[ACTION] She reaches for the",
                   {{ElementType::Heading, "INT. CAR - DAY"}, {ElementType::Action, "She reaches for the"}}},
        AnswerCase{"lower-case or markdown-wrapped tags are not tags",
                   "[ACTION] A.\n[action] b\n**[DIALOGUE]** c",
                   {{ElementType::Action, "A. [action] b **[DIALOGUE]** c"}}},
        AnswerCase{"nothing usable", "I cannot help with that.", {}}),
    [](const auto& info) {
      std::string name = info.param.name;
      // GoogleTest does not accept spaces or punctuation in parameter names, so "nothing usable"
      // becomes "nothing_usable".
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// Issues do not remove anything: all three elements are returned although two of them are out of
// place.
TEST(ModelAnswerChecks, ProblemsAreOnlyLogged) {
  common::LogCapture log;
  ParsedAnswer parsed = parseTaggedAnswer("[DIALOGUE] Hello.\n[ACTION] x\n[PAREN] softly");
  ASSERT_EQ(parsed.elements.size(), 3u);
  EXPECT_EQ(parsed.issues, (std::vector<std::string>{"Line 1: DIALOGUE without preceding CHARACTER",
                                                     "Line 3: PAREN without preceding CHARACTER"}));
  EXPECT_TRUE(log.contains("[AI] Validation issues:"));

  EXPECT_EQ(parseTaggedAnswer("just prose").issues, std::vector<std::string>{"No valid tagged lines found"});
  // A parenthetical between the cue and the dialogue does not break their link.
  EXPECT_TRUE(parseTaggedAnswer("[CHARACTER] A\n[PAREN] p\n[DIALOGUE] d").issues.empty());
  // This must run before the [NOTE] answer, as it shows that the later match comes from that
  // answer and not from an earlier one.
  EXPECT_TRUE(log.contains("[Parser] Unknown tag:") == false);
  (void)parseTaggedAnswer("[ACTION] a\n[NOTE] b");
  EXPECT_TRUE(log.contains("[Parser] Unknown tag: NOTE"));
}

// The blank action, the outline and the page break give no line, so eight blocks become five
// lines.
TEST(TaggedText, DocumentGivesOneLinePerNonBlankElement) {
  editor::Document doc;
  doc.appendBlock(editor::makeScriptParagraph(ElementType::Heading, "INT. HALL - DAY"));
  doc.appendBlock(editor::makeScriptParagraph(ElementType::Action, "   "));
  doc.appendBlock(editor::makeOutline(1, "# ACT ONE"));
  doc.appendBlock(editor::makePageBreak());
  editor::Block cue = editor::makeScriptParagraph(ElementType::Character, "MO");
  // The text inside a comment mark belongs to the element's text: "MO" and "RA" come out as
  // "MORA".
  cue.children.push_back(editor::makeCommentMark("RA", "c1"));
  doc.appendBlock(cue);
  doc.appendBlock(editor::makeScriptParagraph(ElementType::Parenthetical, "(aside)"));
  editor::Block unknown = editor::makeScriptParagraph(ElementType::Dialogue, "Hi.");
  // A script type that is unknown, like this one, or missing, like the one below, is written as
  // ACTION.
  unknown.scriptType = "shot";
  doc.appendBlock(unknown);
  editor::Block missing = editor::makeScriptParagraph(ElementType::Dialogue, "Bye.");
  missing.scriptType.reset();
  doc.appendBlock(missing);

  EXPECT_EQ(documentToTaggedText(doc),
            "[HEADING] INT. HALL - DAY\n[CHARACTER] MORA\n[PAREN] (aside)\n[ACTION] Hi.\n[ACTION] Bye.");
  // Stored content must give the same text as the live document, so both sources can be used
  // interchangeably.
  EXPECT_EQ(storedContentToTaggedText(editor::writeStoredDocument(doc)), documentToTaggedText(doc));
}

TEST(TaggedText, UnreadableContentGivesEmptyText) {
  common::LogCapture log;
  // Unreadable content gives an empty string and one log entry instead of an exception.
  EXPECT_EQ(storedContentToTaggedText("{not json"), "");
  EXPECT_EQ(log.count("[AI Context]"), 1u);
}

TEST(TaggedText, ElementsRoundTripThroughTheirTaggedText) {
  std::vector<GeneratedElement> elements;
  // Looping over kAllElementTypes covers a type added to that list without a change here. The
  // non-ASCII characters must survive as well.
  for (ElementType type : editor::kAllElementTypes)
    elements.push_back({type, "text of " + std::string(editor::elementTypeName(type)) + " — ünï"});
  EXPECT_EQ(parseTaggedAnswer(elementsToTaggedText(elements)).elements, elements);
}

// Lines before the first heading belong to no scene, so text without a heading gives an empty
// list.
TEST(TaggedText, ScenesStartAtEachHeadingLine) {
  EXPECT_EQ(splitIntoScenes("[ACTION] before\n[HEADING] A\n[ACTION] a\n[HEADING] B\n[CHARACTER] X"),
            (std::vector<std::string>{"[HEADING] A\n[ACTION] a", "[HEADING] B\n[CHARACTER] X"}));
  EXPECT_TRUE(splitIntoScenes("[ACTION] no heading").empty());
  EXPECT_TRUE(splitIntoScenes("").empty());
}

}  // namespace
}  // namespace penlore::services
