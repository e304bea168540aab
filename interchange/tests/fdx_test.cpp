/*
 * Exercises the FDX writer and reader, each alone and then in a round trip. Writer tests compare
 * exact output; reader tests feed small XML texts through the import and compare block types and
 * texts, error messages and captured log lines. File tests use a temporary folder to check size,
 * extension and XML that refers to other files. Several expectations pin the order of the checks
 * as well as their results.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/key_value_store.h"
#include "common/log.h"
#include "editor/stored_form.h"
#include "interchange/fdx_reader.h"
#include "interchange/fdx_writer.h"
#include "interchange/tests/test_documents.h"

namespace penlore::interchange {
namespace {

using testing::docOf;
using testing::El;

// The paragraphs go in as raw XML, so callers escape their own text and can also pass broken
// markup on purpose.
std::string fdx(std::string_view paragraphs) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FinalDraft DocumentType=\"Script\">\n<Content>" +
         std::string(paragraphs) + "</Content></FinalDraft>";
}

// Parses the import's stored text back into blocks, so the comparison covers what the editor would
// load. A block without a script type shows as "?".
std::vector<std::pair<std::string, std::string>> typesAndTexts(const ImportResult& r) {
  std::vector<std::pair<std::string, std::string>> out;
  auto doc = editor::readStoredDocument(r.content);
  EXPECT_TRUE(doc.ok());
  // An ASSERT macro cannot be used in a function that returns a value, so the early return keeps
  // the failed result from being dereferenced.
  if (!doc.ok()) return out;
  for (const auto& b : doc->blocks()) out.emplace_back(b->scriptType.value_or("?"), b->text());
  return out;
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("penlore-fdx-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted earlier run may have left under the same name.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path write(const std::string& name, std::string_view bytes) {
    auto path = dir_ / name;
    // The stream is a temporary that closes at the end of this statement, so the bytes are on file
    // before the path is returned. Writing the same name again replaces the file.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::filesystem::path dir_;
};

TEST(FdxWriter, WrittenDocumentByteForByte) {
  // Filled by position, so a change in the field order of TitlePage changes what this test means.
  // The empty fields must produce no paragraph, and the last one becomes a Contact paragraph for
  // each of its three lines.
  TitlePage page{"A \"Big\" Day", "", "Written by", "", "", "", "one\ntwo\nthree"};
  // Covers the five characters XML escapes and the types without a direct counterpart: the
  // subheading is written as General and the outline as Action. The page break and the dialogue of
  // two spaces must leave nothing behind.
  auto doc = docOf({{"heading", "INT. PUB"}, {"action", "Tom & Jerry <run> 'now'"}, {"subheading", "LATER"},
                    {"page-break", ""}, {"dialogue", "  "}, {"outline", "# Act"}});
  EXPECT_EQ(documentToFdx(&doc, &page),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<FinalDraft DocumentType=\"Script\" Template=\"Normal\" Version=\"1\">\n"
            "\n  <TitlePage>\n"
            "\n    <Paragraph>\n      <Type>Title</Type>\n      <Text>A &quot;Big&quot; Day</Text>\n    </Paragraph>"
            "\n    <Paragraph>\n      <Type>Credit</Type>\n      <Text>Written by</Text>\n    </Paragraph>"
            "\n    <Paragraph>\n      <Type>Contact</Type>\n      <Text>one</Text>\n    </Paragraph>"
            "\n    <Paragraph>\n      <Type>Contact</Type>\n      <Text>two</Text>\n    </Paragraph>"
            "\n    <Paragraph>\n      <Type>Contact</Type>\n      <Text>three</Text>\n    </Paragraph>"
            "\n  </TitlePage>\n"
            "  <Content>\n"
            "\n    <Paragraph Type=\"Scene Heading\">\n      <Text>INT. PUB</Text>\n    </Paragraph>"
            "\n    <Paragraph Type=\"Action\">\n      <Text>Tom &amp; Jerry &lt;run&gt; &apos;now&apos;</Text>\n    </Paragraph>"
            "\n    <Paragraph Type=\"General\">\n      <Text>LATER</Text>\n    </Paragraph>"
            "\n    <Paragraph Type=\"Action\">\n      <Text># Act</Text>\n    </Paragraph>"
            "\n  </Content>\n</FinalDraft>");
}

TEST(FdxWriter, EmptyTitlePageAndNoDocument) {
  TitlePage empty;
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<FinalDraft DocumentType=\"Script\" Template=\"Normal\" Version=\"1\">\n\n";
  // "{}" counts as a document without blocks and still gives a complete file, and a title page
  // with no filled field leaves out the TitlePage element.
  EXPECT_EQ(*fdxTextOfContent("{}", &empty), head + "  <Content>\n  </Content>\n</FinalDraft>");
  // Unfinished JSON is a failure, unlike the empty object above.
  auto bad = fdxTextOfContent("[1,", nullptr);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.errorMessage(), "Failed to convert script to FDX format");
}

TEST(FdxWriter, LineBreakIsASpaceAndTheTextReadsBack) {
  editor::Document doc;
  editor::Block b = testing::blockOf({"action", "left"});
  // A line break sits between two text runs as a child of its own; without the space in its place
  // the words would read back as "leftright".
  b.children.push_back(editor::makeLineBreak());
  b.children.push_back(editor::makeTextRun("right"));
  doc.appendBlock(b);
  auto back = readFdxParagraphs(documentToFdx(&doc, nullptr));
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.paragraphs[0].text, "left right");
}

TEST(FdxReader, ParagraphTypesAndTexts) {
  common::LogCapture log;
  // Each paragraph stands for one rule of the reader: mapped types, an unknown type, several runs,
  // text outside a Text element, blank text, nested dual dialogue, and loose text beside a Text
  // element.
  auto r = importFdx("s.fdx", fdx(R"(
    <Paragraph Type="Shot"><Text>CLOSE ON</Text></Paragraph>
    <Paragraph Type="Teaser"><Text>TEASER</Text></Paragraph>
    <Paragraph Type="Cast List"><Text>ANNA, BO</Text></Paragraph>
    <Paragraph Type="Weird"><Text>odd</Text></Paragraph>
    <Paragraph Type="Action"><Text>Two </Text><Text>runs</Text></Paragraph>
    <Paragraph Type="Action"> no text element &amp; more </Paragraph>
    <Paragraph Type="Action"><Text>   </Text></Paragraph>
    <Paragraph><DualDialogue>
      <Paragraph Type="Character"><Text>ANNA</Text></Paragraph>
      <Paragraph Type="Dialogue"><Text>Left.</Text></Paragraph>
      <Paragraph Type="Character"><Text>BO</Text></Paragraph>
      <Paragraph Type="Dialogue"><Text>Right.</Text></Paragraph>
    </DualDialogue></Paragraph>
    <Paragraph Type="Transition"><Text>CUT TO:</Text><![CDATA[ <x>]]></Paragraph>)"));
  ASSERT_TRUE(r.success) << r.error.message;
  using P = std::pair<std::string, std::string>;
  // The blank paragraph and the wrapper around the dual dialogue add no block, while the wrapped
  // cues and lines come out in file order. Runs are joined with a space, so "Two " and "runs" have
  // two spaces between them. Once a Text element exists, text beside it is ignored, which drops
  // the CDATA part.
  EXPECT_EQ(typesAndTexts(r), (std::vector<P>{{"heading", "CLOSE ON"},
                                              {"subheading", "TEASER"},
                                              {"action", "ANNA, BO"},
                                              {"action", "odd"},
                                              {"action", "Two  runs"},
                                              {"action", "no text element & more"},
                                              {"character", "ANNA"},
                                              {"dialogue", "Left."},
                                              {"character", "BO"},
                                              {"dialogue", "Right."},
                                              {"transition", "CUT TO:"}}));
  EXPECT_TRUE(log.contains("Unknown paragraph type: Weird, treating as Action"));
  EXPECT_TRUE(log.contains("[ScriptImport] Successfully imported FDX script"));
  // The stored form is the import's exactly: null directions, one plain text run.
  const std::string first =
      R"({"root":{"children":[{"children":[{"detail":0,"format":0,"mode":"normal","style":"","text":"CLOSE ON","type":"text","version":1}],"direction":null,"format":"","indent":0,"type":"script-paragraph","version":1,"scriptType":"heading"},)";
  EXPECT_EQ(r.content.substr(0, first.size()), first);
  EXPECT_NE(r.content.find(R"(],"direction":null,"format":"","indent":0,"type":"root","version":1}})"), std::string::npos);
}

TEST(FdxReader, LongParagraphIsCutAt10000Characters) {
  common::LogCapture log;
  // 9999 ASCII characters then a character outside the BMP: the cut never splits it.
  auto r = readFdxParagraphs(fdx("<Paragraph Type=\"Action\"><Text>" + std::string(9999, 'a') +
                                 "\xF0\x9F\x98\x80" + "bbb</Text></Paragraph>"));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.paragraphs[0].text, std::string(9999, 'a'));
  EXPECT_TRUE(log.contains("Paragraph text exceeds 10000 characters, truncating. Type: Action"));
  // Text of exactly the limit is kept whole.
  auto exact = readFdxParagraphs(fdx("<Paragraph Type=\"Action\"><Text>" + std::string(10000, 'a') + "</Text></Paragraph>"));
  EXPECT_EQ(exact.paragraphs[0].text.size(), 10000u);
}

TEST(FdxReader, ValidationAndParseErrors) {
  // The cases follow the order of the checks, each getting a little further than the one before.
  // Validation errors carry no code, while a file that is well formed but yields no text is a
  // parse error with NO_CONTENT.
  struct Case {
    const char* name;
    std::string xml;
    std::string message;
    std::string errorName;
    std::string code;
  } cases[] = {
      {"white space only", " \n\t ", "Empty file content", "FDXValidationError", ""},
      {"no FinalDraft", "<Script><Content><Paragraph Type=\"Action\"><Text>x</Text></Paragraph></Content></Script>",
       "Invalid FDX file: Missing FinalDraft root element", "FDXValidationError", ""},
      {"no Content", "<FinalDraft><Paragraph/></FinalDraft>", "Invalid FDX file: Missing Content section",
       "FDXValidationError", ""},
      {"no Paragraph", "<FinalDraft><Content><Text>x</Text></Content></FinalDraft>",
       "Invalid FDX file: No Paragraph elements found in Content section", "FDXValidationError", ""},
      {"only empty paragraphs", fdx("<Paragraph Type=\"Action\"><Text> </Text></Paragraph><Paragraph Type=\"Action\"/>"),
       "No valid content found in FDX file", "FDXParseError", "NO_CONTENT"},
      {"only typeless wrappers", fdx("<Paragraph><Text>x</Text></Paragraph>"), "No valid content found in FDX file",
       "FDXParseError", "NO_CONTENT"},
  };
  common::LogCapture log;
  for (const auto& c : cases) {
    auto r = importFdx("a.fdx", c.xml);
    EXPECT_FALSE(r.success) << c.name;
    EXPECT_EQ(r.error.message, c.message) << c.name;
    EXPECT_EQ(r.errorName, c.errorName) << c.name;
    EXPECT_EQ(r.error.code, c.code) << c.name;
  }
  // Every failed import writes this line exactly once.
  EXPECT_EQ(log.count("[ScriptImport] Error importing FDX script:"), std::size(cases));
}

// Crafted files: each fails with an FDX error and nothing outside the file is read.
TEST_F(TempDir, HostileFilesFailWithoutReachingOutside) {
  auto secret = write("secret.txt", "SECRET-MARKER");
  // The DTD names the secret file through an entity, so the two DTD cases below can reach the
  // marker only if the parser loads the DTD and then expands the reference.
  auto dtd = write("evil.dtd", "<!ENTITY ext SYSTEM \"file://" + secret.string() + "\">");
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "<Paragraph>";
  deep += "<Text>x</Text>";
  for (int i = 0; i < 200; ++i) deep += "</Paragraph>";
  std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE FinalDraft [\n<!ENTITY lol \"lol\">\n";
  laughs += "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n";
  // Each level repeats the one below ten times, so lol9 stands for 10^9 copies of "lol", about 3
  // GB if it were expanded.
  for (int i = 2; i <= 9; ++i) {
    laughs += "<!ENTITY lol" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&lol" + std::to_string(i - 1) + ";";
    laughs += "\">\n";
  }
  laughs += "]>\n<FinalDraft><Content><Paragraph Type=\"Action\"><Text>&lol9;</Text></Paragraph></Content></FinalDraft>";
  // A well-formed file whose first half serves as the truncated case: it ends before any
  // paragraph, with the root element still open.
  const std::string valid = fdx("<Paragraph Type=\"Action\"><Text>caf\xC3\xA9</Text></Paragraph>");

  struct Case {
    const char* name;
    std::string xml;
  } cases[] = {
      {"external entity", "<?xml version=\"1.0\"?>\n<!DOCTYPE FinalDraft [<!ENTITY ext SYSTEM \"file://" +
                              secret.string() +
                              "\">]>\n<FinalDraft><Content><Paragraph Type=\"Action\"><Text>&ext;</Text></Paragraph>"
                              "</Content></FinalDraft>"},
      {"external DTD", "<?xml version=\"1.0\"?>\n<!DOCTYPE FinalDraft SYSTEM \"file://" + dtd.string() +
                           "\">\n<FinalDraft><Content><Paragraph Type=\"Action\"><Text>&ext;</Text></Paragraph>"
                           "</Content></FinalDraft>"},
      {"parameter entity", "<?xml version=\"1.0\"?>\n<!DOCTYPE FinalDraft [<!ENTITY % p SYSTEM \"file://" +
                               dtd.string() +
                               "\"> %p;]>\n<FinalDraft><Content><Paragraph Type=\"Action\"><Text>&ext;</Text>"
                               "</Paragraph></Content></FinalDraft>"},
      {"billion laughs", laughs},
      {"200-deep nesting", fdx(deep)},
      {"invalid UTF-8", fdx("<Paragraph Type=\"Action\"><Text>bad \xC3\x28 byte</Text></Paragraph>")},
      {"truncated", valid.substr(0, valid.size() / 2)},
  };
  common::LogCapture log;
  for (const auto& c : cases) {
    // Goes through a real file, so the file checks and the parser both take part. The same name is
    // overwritten for each case.
    auto r = importFdxFile(write("hostile.fdx", c.xml));
    EXPECT_FALSE(r.success) << c.name;
    EXPECT_TRUE(r.errorName == "FDXParseError" || r.errorName == "FDXValidationError") << c.name;
    // The marker must not turn up in the content, in the error message or, checked after the loop,
    // in the log.
    EXPECT_EQ(r.content.find("SECRET"), std::string::npos) << c.name;
    EXPECT_EQ(r.error.message.find("SECRET"), std::string::npos) << c.name;
    // Either the parser refuses the file, or the unexpanded reference leaves no text.
    const bool refused = r.error.message.rfind("XML parsing error: ", 0) == 0 && r.error.code == "XML_PARSE_ERROR";
    const bool empty = r.error.message == "No valid content found in FDX file" && r.error.code == "NO_CONTENT";
    EXPECT_TRUE(refused || empty) << c.name << ": " << r.error.message;
  }
  EXPECT_FALSE(log.contains("SECRET"));
}

TEST(FdxReader, SizeInMegabytesRoundsHalvesUp) {
  // bytes / 1024 / 1024 to two decimals; an odd multiple of 128 KiB falls exactly on a half.
  struct Case {
    std::uint64_t bytes;
    const char* megabytes;
  } cases[] = {{kMaxFdxFileSize + 1, "10.00"},
               {81 * 131072ull, "10.13"},   // 10.125
               {83 * 131072ull, "10.38"},   // 10.375
               {87 * 131072ull, "10.88"},   // 10.875
               {11010048, "10.50"},
               {10490000, "10.00"},
               {10580000, "10.09"}};       // 10.0898...
  for (const auto& c : cases) {
    auto error = checkFdxFile("a.fdx", c.bytes);
    ASSERT_TRUE(error.has_value()) << c.bytes;
    EXPECT_EQ(error->message, std::string("File too large (") + c.megabytes + "MB). Maximum size is 10MB.")
        << c.bytes;
  }
  // The limit is inclusive: a file of exactly the maximum size passes.
  EXPECT_FALSE(checkFdxFile("a.fdx", kMaxFdxFileSize).has_value());
}

TEST(FdxReader, UnknownTypeIsReportedEvenWhenItsTextIsEmpty) {
  common::LogCapture log;
  // The type has to be looked up before blank text is dropped, or the warning for "Odd" would be
  // lost. The paragraph itself still adds nothing, so one remains.
  auto r = readFdxParagraphs(fdx("<Paragraph Type=\"Odd\"><Text> </Text></Paragraph>"
                                 "<Paragraph Type=\"Action\"><Text>x</Text></Paragraph>"));
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.paragraphs.size(), 1u);
  EXPECT_EQ(r.paragraphs[0].text, "x");
  EXPECT_TRUE(log.contains("Unknown paragraph type: Odd, treating as Action"));
}

TEST_F(TempDir, FileChecksComeBeforeReading) {
  common::LogCapture log;
  auto big = dir_ / "big.fdx";
  { std::ofstream(big, std::ios::binary) << "x"; }
  // Growing the file sets its size without writing the content; the added bytes read as zeros. The
  // stream was closed in its own block first, so its byte is already written.
  std::filesystem::resize_file(big, kMaxFdxFileSize + 1);
  auto tooBig = importFdxFile(big);
  EXPECT_EQ(tooBig.error.message, "File too large (10.00MB). Maximum size is 10MB.");
  EXPECT_EQ(tooBig.errorName, "FDXValidationError");
  // At exactly the limit the size check lets the file through, and the failure then comes from the
  // parser.
  std::filesystem::resize_file(big, kMaxFdxFileSize);
  EXPECT_NE(importFdxFile(big).error.message.find("XML parsing error"), std::string::npos);  // read, then parsed

  // The extension is matched in any case.
  auto upper = write("SCRIPT.FDX", fdx("<Paragraph Type=\"Action\"><Text>ok</Text></Paragraph>"));
  EXPECT_TRUE(importFdxFile(upper).success);
  // The content is valid, so only the name can be what gets it refused.
  auto wrong = write("script.xml", fdx("<Paragraph Type=\"Action\"><Text>ok</Text></Paragraph>"));
  EXPECT_EQ(importFdxFile(wrong).error.message, "Invalid file extension. Please select a .fdx file.");
  // The name passes the extension check, so the failure comes from the file not being there.
  EXPECT_EQ(importFdxFile(dir_ / "missing.fdx").error.message, "Failed to read file");
}

TEST(FdxRoundTrip, SubheadingComesBackAsAction) {
  // The subheading is written as General, which the reader turns into action, so that type is lost
  // on the way. The other types here map back to themselves, and the texts and their order are
  // kept.
  auto doc = docOf({{"heading", "INT. A"}, {"subheading", "LATER"}, {"character", "AL"}, {"parenthetical", "(soft)"},
                    {"dialogue", "Hi."}, {"transition", "CUT TO:"}});
  auto back = importFdx("x.fdx", documentToFdx(&doc, nullptr));
  ASSERT_TRUE(back.success);
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(typesAndTexts(back), (std::vector<P>{{"heading", "INT. A"}, {"action", "LATER"}, {"character", "AL"},
                                                 {"parenthetical", "(soft)"}, {"dialogue", "Hi."},
                                                 {"transition", "CUT TO:"}}));
}

}  // namespace
}  // namespace penlore::interchange
