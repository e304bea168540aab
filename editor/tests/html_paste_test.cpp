// Pasted HTML as word processors and web pages put it on the clipboard, converted into blocks and
// pasted through the editor's operations.
#include "editor/html_paste.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <string>

#include "editor/editor_protocol.h"
#include "editor/nodes.h"
#include "editor/tests/editor_test_helpers.h"

namespace penlore::editor {
namespace {

using testing::describe;
using testing::Fixture;

// What word processors and web pages put on the clipboard, kept as the fuzz target's seeds:
// LibreOffice Writer's two styled paragraphs; Word's Office namespaces, conditional comments,
// class-styled paragraphs and <o:p>; a web page's nested divs, list, script, entities and line
// break.
std::string clipboard(const char* name) {
  std::ifstream in(std::string(PENLORE_SOURCE_DIR) + "/editor/fuzz/corpus/html_paste_fuzz/" + name);
  EXPECT_TRUE(in) << name;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> texts(const std::vector<Block>& blocks) {
  std::vector<std::string> out;
  for (const Block& b : blocks) {
    std::string text = isScriptParagraph(b) ? "action: " : "paragraph: ";
    for (const InlineNode& run : b.children) text += isLineBreak(run) ? "\n" : run.text;
    out.push_back(text);
  }
  return out;
}

TEST(HtmlPaste, WordProcessorParagraphsBecomeActionWithBoldItalicUnderlineOnly) {
  auto libre = convertPastedHtml(clipboard("libreoffice.html"));
  ASSERT_TRUE(libre.ok()) << libre.errorMessage();
  EXPECT_EQ(texts(libre->blocks), (std::vector<std::string>{"action: INT. KITCHEN \u2013 DAY",
                                                              "action: She pours the coffee and waits."}));
  // The heading type the paragraph claimed is not taken; fonts and styles are dropped.
  EXPECT_EQ(getScriptType(libre->blocks[0]), ElementType::Action);
  EXPECT_EQ(libre->blocks[0].children[0].format, format_bits::kBold);
  const auto& runs = libre->blocks[1].children;
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[1].text, "coffee");
  EXPECT_EQ(runs[1].format, format_bits::kItalic);
  EXPECT_EQ(runs[3].format, format_bits::kUnderline);
  for (const auto& run : runs) EXPECT_EQ(run.style, "");

  auto word = convertPastedHtml(clipboard("word.html"));
  ASSERT_TRUE(word.ok()) << word.errorMessage();
  // Comments, the head's XML island and <o:p> leave nothing behind; the empty paragraph stays
  // an empty action element.
  EXPECT_EQ(texts(word->blocks), (std::vector<std::string>{"action: JOHN", "action: I never said that.", "action: "}));
  ASSERT_EQ(word->blocks[1].children.size(), 3u);
  EXPECT_EQ(word->blocks[1].children[1].format, format_bits::kBold | format_bits::kItalic);
}

TEST(HtmlPaste, WebPageBlockElementsBecomePlainParagraphsAndScriptsAreSkipped) {
  auto page = convertPastedHtml(clipboard("web_page.html"));
  ASSERT_TRUE(page.ok()) << page.errorMessage();
  EXPECT_EQ(texts(page->blocks), (std::vector<std::string>{"paragraph: Notes & drafts",
                                                             "paragraph: First draft\nsecond line",
                                                             "paragraph: one", "paragraph: two <three>"}));
  EXPECT_EQ(page->blocks[1].children[1].format, format_bits::kBold);
  EXPECT_FALSE(page->privateForm);
}

TEST(HtmlPaste, EdgeInputs) {
  struct Case {
    const char* name;
    const char* html;
    std::vector<std::string> blocks;
  };
  const Case cases[] = {
      {"blank", "  \n ", {}},
      {"only a comment", "<!-- nothing -->", {}},
      // The parser puts text outside any element into a paragraph of its own.
      {"inline text without blocks", "just <em>text</em>", {"action: just text"}},
      {"unclosed tags", "<p>one<p>two<b>bold", {"action: one", "action: twobold"}},
      {"table cells in a row", "<table><tr><td>A</td><td>B</td></tr></table>", {"paragraph: AB"}},
  };
  for (const Case& c : cases) {
    auto out = convertPastedHtml(c.html);
    ASSERT_TRUE(out.ok()) << c.name << ": " << out.errorMessage();
    EXPECT_EQ(texts(out->blocks), c.blocks) << c.name;
  }
}

TEST(HtmlPaste, PrivateFormIsTakenFromItsMarker) {
  auto out = convertPastedHtml(R"(<div data-penlore-clipboard="{&quot;blocks&quot;:[]}"><p>shown</p></div>)");
  ASSERT_TRUE(out.ok());
  ASSERT_TRUE(out->privateForm);
  EXPECT_EQ(*out->privateForm, R"({"blocks":[]})");
  EXPECT_TRUE(out->blocks.empty());
}

TEST(HtmlPaste, PasteOperationConvertsTheHtmlOrFallsBackToText) {
  using nlohmann::json;
  Fixture f("dialogue: Hello |");
  auto patch = applyEditorRequestJson(
      f.editor, {{"ops", json::array({{{"op", "paste"}, {"html", clipboard("word.html")}, {"text", "unused"}}})}});
  ASSERT_TRUE(patch.ok()) << patch.errorMessage();
  EXPECT_EQ(describe(f.editor), "dialogue: Hello \naction: JOHN\naction: I never said that.\naction: |");

  // Blank HTML goes on to the clipboard's plain text.
  Fixture g("action: x|");
  ASSERT_TRUE(applyEditorRequestJson(
                  g.editor, {{"ops", json::array({{{"op", "paste"}, {"html", "<p> </p>"}, {"text", "y"}}})}})
                  .ok());
  EXPECT_EQ(describe(g.editor), "action: xy|");

  // HTML converted ahead of the request is used as it was prepared.
  Fixture h("action: |");
  PreparedPastes prepared;
  prepared.emplace(0, convertPastedHtml("<p>prepared</p>"));
  ASSERT_TRUE(applyEditorRequest(h.editor, {{"ops", json::array({{{"op", "paste"}, {"html", "<p>ignored</p>"}}})}}, {},
                                 &prepared)
                  .ok());
  EXPECT_EQ(describe(h.editor), "action: prepared|");
}

TEST(HtmlPaste, LargePastesAreFoundByTheirSize) {
  using nlohmann::json;
  json params = {{"ops", json::array({{{"op", "insertText"}, {"text", std::string(100, 'x')}},
                                      {{"op", "paste"}, {"html", std::string(100, 'x')}},
                                      {{"op", "paste"}, {"html", "<p>small</p>"}}})}};
  auto found = largeHtmlPastes(params, 50);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].first, 1u);
  EXPECT_EQ(pastedBytes(params), 100u + std::string("<p>small</p>").size());
}

}  // namespace
}  // namespace penlore::editor
