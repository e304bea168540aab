/*
 * Fixes the exact Fountain text written for script elements, character formats, line breaks and
 * title pages, and checks that it survives being read again. Most tests build a small document and
 * compare the whole output, so a changed separator fails as surely as a changed word. Two tests
 * feed the output to textToDocumentTree, which ties the writer's markers to what that reader
 * accepts. The last one starts from stored text and covers its failure path.
 */
#include "interchange/fountain_writer.h"

#include <gtest/gtest.h>

#include "common/log.h"
#include "editor/stored_form.h"
#include "editor/text_to_document.h"
#include "interchange/text_utils.h"
#include "interchange/tests/test_documents.h"

namespace penlore::interchange {
namespace {

using testing::docOf;
using testing::El;

// Separators depend on the pair of neighbouring types: "Silence." after the speech gets a blank
// line, "More." after "Silence." does not. A skipped block must not count as a neighbour; if the
// blank action between "BO" and "Yes." did, a blank line would part the speech from its cue.
TEST(FountainWriter, ElementLinesAndSeparators) {
  struct Case {
    const char* name;
    std::vector<El> elements;
    std::string fountain;
  } cases[] = {
      {"scene with a speech",
       {{"heading", "INT. KITCHEN - DAY"}, {"action", "Anna waits."}, {"character", "ANNA"},
        {"parenthetical", "quietly"}, {"dialogue", "Hello."}},
       ".INT. KITCHEN - DAY\nAnna waits.\n\n@ANNA\n(quietly)\nHello."},
      {"transition after action", {{"action", "He leaves."}, {"transition", "CUT TO:"}},
       "He leaves.\n\n> CUT TO:"},
      {"outline heading then scene", {{"outline", "# Act One"}, {"heading", "EXT. ROAD"}},
       "# Act One\n\n.EXT. ROAD"},
      {"parenthetical already wrapped is trimmed, not wrapped again",
       {{"character", "BO"}, {"parenthetical", "  (beat) "}, {"dialogue", "No."}}, "@BO\n(beat)\nNo."},
      {"action after dialogue gets a blank line",
       {{"character", "BO"}, {"dialogue", "No."}, {"action", "Silence."}, {"action", "More."}},
       "@BO\nNo.\n\nSilence.\nMore."},
      {"empty blocks are skipped and keep the previous type",
       {{"character", "BO"}, {"action", "   "}, {"dialogue", "Yes."}, {"page-break", ""}}, "@BO\nYes."},
      {"subheading and unknown types", {{"subheading", "LATER"}, {"shot", "CLOSE ON hands"}},
       ".LATER\nCLOSE ON hands"},
      {"plain paragraph counts as action", {{"paragraph", "Note."}, {"character", "AL"}}, "Note.\n\n@AL"},
  };
  // The case name is printed on failure, since all cases share this one line.
  for (const auto& c : cases) EXPECT_EQ(documentToFountain(docOf(c.elements), nullptr), c.fountain) << c.name;
}

TEST(FountainWriter, FormatsAreMarked) {
  using namespace editor::format_bits;
  editor::Document doc;
  editor::Block action = testing::blockOf({"action", ""});
  // The spaces are runs of their own without format, so the markers sit directly against the
  // words. Bold and italic together give three asterisks, underline goes outside bold, and a
  // comment mark leaves only its text.
  action.children = {editor::makeTextRun("plain "), editor::makeTextRun("bold", kBold), editor::makeTextRun(" "),
                     editor::makeTextRun("both", kBold | kItalic), editor::makeTextRun(" "),
                     editor::makeTextRun("it", kItalic), editor::makeTextRun(" "),
                     editor::makeTextRun("bu", kBold | kUnderline), editor::makeCommentMark(" note", "c1")};
  doc.appendBlock(action);
  EXPECT_EQ(documentToFountain(doc, nullptr), "plain **bold** ***both*** *it* _**bu**_ note");
}

TEST(FountainWriter, LineBreaksKeepWordsApart) {
  editor::Document doc;
  editor::Block dialogue = testing::blockOf({"dialogue", "One"});
  // Two breaks in a row would give an empty line if each were written as it stands; the expected
  // text has a single line end between "One" and "two".
  dialogue.children.push_back(editor::makeLineBreak());
  dialogue.children.push_back(editor::makeLineBreak());
  dialogue.children.push_back(editor::makeTextRun("two"));
  editor::Block heading = testing::blockOf({"heading", "INT. A"});
  heading.children.push_back(editor::makeLineBreak());
  heading.children.push_back(editor::makeTextRun("NIGHT"));
  // The cue goes in first, so that the dialogue built above follows its speaker.
  doc.appendBlock(testing::blockOf({"character", "AL"}));
  doc.appendBlock(dialogue);
  doc.appendBlock(heading);
  // In a speech a blank line would end it, so none is written; a heading stays one line.
  EXPECT_EQ(documentToFountain(doc, nullptr), "@AL\nOne\ntwo\n\n.INT. A NIGHT");

  // Read back, every line keeps its element type.
  auto back = editor::textToDocumentTree(documentToFountain(doc, nullptr));
  // Type and text are compared together. The one dialogue block comes back as two, one for each
  // line, and "?" would show a block without a type in the failure output.
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& b : back.blocks()) got.emplace_back(b->scriptType.value_or("?"), b->text());
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"character", "AL"}, {"dialogue", "One"}, {"dialogue", "two"}, {"heading", "INT. A NIGHT"}}));
}

TEST(FountainWriter, ReadsBackAsTheSameElements) {
  using namespace editor::format_bits;
  auto doc = docOf({{"heading", "INT. KITCHEN - DAY"}, {"action", "Anna waits, then sits."}, {"character", "ANNA"},
                    {"parenthetical", "quietly"}, {"dialogue", "It is late."}, {"action", "She leaves.", kBold},
                    {"transition", "CUT TO:"}, {"heading", "EXT. ROAD - NIGHT"}, {"action", "Rain."}});
  auto back = editor::textToDocumentTree(documentToFountain(doc, nullptr));
  // Stops the test on a different count, because the loop below reads both documents by the same
  // index.
  ASSERT_EQ(back.size(), doc.size());
  for (std::size_t i = 0; i < doc.size(); ++i) {
    EXPECT_EQ(back.block(i).scriptType, doc.block(i).scriptType) << i;
    std::string text = doc.block(i).text();
    // The writer adds the parentheses and the reader keeps them, so this is the one text that
    // comes back changed.
    if (text == "quietly") text = "(quietly)";
    // The reader keeps the space written after a transition's ">".
    EXPECT_EQ(trimText(back.block(i).text()), text) << i;
  }
  // Block 5 is the bold "She leaves.". A single run with the bold bit shows that the asterisks
  // became a format again and did not stay in the text.
  ASSERT_EQ(back.block(5).children.size(), 1u);
  EXPECT_EQ(back.block(5).children[0].format, kBold);
}

TEST(FountainWriter, TitlePageBlock) {
  TitlePage onlyTitle;
  onlyTitle.title = "Big Fish";
  // The block ends with its own blank line, so the script can be appended directly, as the next
  // check shows.
  EXPECT_EQ(fountainTitlePageBlock(onlyTitle), "Title: Big Fish\n\n");
  EXPECT_EQ(documentToFountain(docOf({{"action", "Go."}}), &onlyTitle), "Title: Big Fish\n\nGo.");

  // The values go by position, with the author before the credit, while the written block puts the
  // credit first. A contact of several lines moves below its key, each line indented by three
  // spaces; the single line further down stays beside the key.
  TitlePage full{"T", "A. Writer", "Written by", "the novel", "May 2026", "(c) 2026", "a@b.c\n555-1234"};
  EXPECT_EQ(fountainTitlePageBlock(full),
            "Title: T\nCredit: Written by\nAuthor: A. Writer\nSource: the novel\nDraft date: May 2026\n"
            "Copyright: (c) 2026\nContact:\n   a@b.c\n   555-1234\n\n");
  TitlePage oneContact;
  oneContact.contactInfo = "a@b.c";
  EXPECT_EQ(fountainTitlePageBlock(oneContact), "Contact: a@b.c\n\n");
  // An empty page writes nothing at all, not even the blank line.
  EXPECT_EQ(fountainTitlePageBlock(TitlePage{}), "");
}

TEST(FountainWriter, StoredContent) {
  TitlePage page;
  page.title = "X";
  const std::string doc = editor::writeStoredDocument(docOf({{"action", "Go."}}));
  EXPECT_EQ(*fountainTextOfContent(doc, &page), "Title: X\n\nGo.");
  // No root or no children: only the title page.
  EXPECT_EQ(*fountainTextOfContent("{}", &page), "Title: X\n\n");
  // An empty script without a title page is a success with empty text, not an error.
  EXPECT_EQ(*fountainTextOfContent(R"({"root":{"type":"root"}})", nullptr), "");
  // Must exist before the failing call to catch its log line. The caller gets one fixed message,
  // and the log exactly one entry.
  common::LogCapture log;
  auto bad = fountainTextOfContent("{not json", &page);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.errorMessage(), "Failed to convert script to Fountain format");
  EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace
}  // namespace penlore::interchange
