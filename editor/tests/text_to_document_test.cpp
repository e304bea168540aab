#include "editor/text_to_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/stored_form.h"

namespace penlore::editor {
namespace {

// "type:text" per block, joined by " | ".
std::string outline(const Document& doc) {
  std::string out;
  for (std::size_t i = 0; i < doc.size(); ++i) {
    if (i) out += " | ";
    out += doc.block(i).scriptType.value_or("?") + ":" + doc.block(i).text();
  }
  return out;
}

std::string convert(const std::string& text) { return outline(textToDocumentTree(text)); }
// Below the first twenty lines, where "CUT TO:" can no longer be a title-page key.
std::string convertBody(const std::string& text) { return convert(std::string(20, '\n') + text); }

TEST(TextToDocument, ClassifiesEachKindOfLine) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"transition", "CUT TO:", "transition:CUT TO:"},
      {"lower-case transition words are action", "cut to:", "action:cut to:"},
      {"centred line is action without markers", ">THE END<", "action:THE END"},
      {"forced transition", ">FADE IN", "transition:FADE IN"},
      // Only the marker goes; the space after it stays (headings and centred lines are
      // trimmed again, transitions are not).
      {"forced transition keeps the space after the marker", "> CUT TO:",
       "transition: CUT TO:"},
      {"forced heading loses the full stop", ".OPENING CREDITS", "heading:OPENING CREDITS"},
      {"lone full stop is action", ".", "action:."},
      {"heading prefixes", "INT. KITCHEN - DAY\n\next. park\n\nI/E CAR - MOVING\n\nINTERIOR",
       "heading:INT. KITCHEN - DAY | heading:ext. park | heading:I/E CAR - MOVING | "
       "action:INTERIOR"},
      {"emphasised heading", "**INT. HALL - NIGHT**", "heading:INT. HALL - NIGHT"},
      {"cue with speech", "JOHN\n(quietly)\nHello.\nIs anyone here?",
       "character:JOHN | parenthetical:(quietly) | dialogue:Hello. | dialogue:Is anyone here?"},
      {"cue with extension", "JOHN (V.O.)\nHello.",
       "character:JOHN (V.O.) | dialogue:Hello."},
      {"forced cue of any case", "@McCoy\nHi.", "character:McCoy | dialogue:Hi."},
      {"at sign alone is action", "@\nHi.", "action:@ | action:Hi."},
      {"upper-case line ending in a full stop is no cue", "THE END.\nSomething",
       "action:THE END. | action:Something"},
      {"upper case then blank line is action", "BANG\n\nThe door flies open.",
       "action:BANG | action:The door flies open."},
      {"upper case then heading is action", "BANG\nINT. HALL - DAY",
       "action:BANG | heading:INT. HALL - DAY"},
      {"last line cannot be a cue", "Some action.\nBANG", "action:Some action. | action:BANG"},
      {"cue with a colon is action", "NOTE: THIS\nmore", "action:NOTE: THIS | action:more"},
      {"speech ends at the next cue", "ANNA\nHi.\nBEN\nHello.",
       "character:ANNA | dialogue:Hi. | character:BEN | dialogue:Hello."},
      {"cyrillic cue", "МАША\nПривет.", "character:МАША | dialogue:Привет."},
      {"lower-case cyrillic is action", "маша\nПривет.", "action:маша | action:Привет."},
      {"carriage returns trimmed", "INT. HALL - DAY\r\n\r\nHe waits.\r\n",
       "heading:INT. HALL - DAY | action:He waits."},
      {"note and boneyard lines dropped, the rest kept",
       "[[a note that\ngoes on]]\n/* boneyard\nstill here */\nAction.",
       "action:goes on]] | action:still here */ | action:Action."},
  };
  for (const Case& c : cases) EXPECT_EQ(convertBody(c.text), c.expected) << c.name;
}

TEST(TextToDocument, TitlePageKeysOnlyInTheFirstTwentyLines) {
  auto at = [](int index) {
    std::string text;
    for (int i = 0; i < index; ++i) text += "\n";
    return text + "Title: Big Fish\n    by someone\n\nThe end.";
  };
  EXPECT_EQ(convert(at(19)), "action:Title: Big Fish | action:by someone | action:The end.");
  // At index 20 the key line is ordinary text; the indented line below is action of its own.
  EXPECT_EQ(convert(at(20)), "action:Title: Big Fish | action:by someone | action:The end.");
  // What differs is the continuation: at index 19 an upper-case continuation stays action,
  // at index 20 the key line is just a line and the next upper-case line may be a cue.
  auto cue = [](int index) {
    return std::string(index, '\n') + "Title: X\nJOHN\nHello.";
  };
  EXPECT_EQ(convert(cue(19)), "action:Title: X | action:JOHN | action:Hello.");
  EXPECT_EQ(convert(cue(20)), "action:Title: X | character:JOHN | dialogue:Hello.");
  // Near the top, a transition written like a key line is taken as one.
  EXPECT_EQ(convert("CUT TO:"), "action:CUT TO:");
  // A continuation ends at a blank line, another key line or a scene heading.
  EXPECT_EQ(convert("Title: A\nCredit: written by\nAuthor: B\nINT. ROOM - DAY"),
            "action:Title: A | action:Credit: written by | action:Author: B | "
            "heading:INT. ROOM - DAY");
}

TEST(TextToDocument, EmphasisBecomesFormatBits) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, std::int64_t>> runs;
  } cases[] = {
      {"**bold** _under_", {{"bold", 1}, {" ", 0}, {"under", 8}}},
      {"a ***both*** b", {{"a ", 0}, {"both", 3}, {" b", 0}}},
      {"*it* and **_bu_**", {{"it", 2}, {" and ", 0}, {"bu", 9}}},
      {"_*x*_", {{"x", 10}}},
      {"no ** markers", {{"no ** markers", 0}}},
      {"2 * 3 * 4", {{"2 ", 0}, {" 3 ", 2}, {" 4", 0}}},
  };
  for (const Case& c : cases) {
    Document doc = textToDocumentTree(std::string("Something happens.\n\n") + c.text);
    ASSERT_EQ(doc.size(), 2u) << c.text;
    const Block& block = doc.block(1);
    ASSERT_EQ(block.children.size(), c.runs.size()) << c.text;
    for (std::size_t i = 0; i < c.runs.size(); ++i) {
      EXPECT_EQ(block.children[i].text, c.runs[i].first) << c.text;
      EXPECT_EQ(block.children[i].format, c.runs[i].second) << c.text;
    }
  }
}

TEST(TextToDocument, WritesTheStoredFormWithNullDirections) {
  EXPECT_EQ(textToDocument(""),
            R"({"root":{"children":[],"direction":null,"format":"","indent":0,"type":"root",)"
            R"("version":1}})");
  EXPECT_EQ(textToDocument("\n  \n\t\n"), textToDocument(""));
  EXPECT_EQ(textToDocument(std::string(20, '\n') + "CUT TO:"),
            R"({"root":{"children":[{"children":[{"detail":0,"format":0,"mode":"normal",)"
            R"("style":"","text":"CUT TO:","type":"text","version":1}],"direction":null,)"
            R"("format":"","indent":0,"type":"script-paragraph","version":1,)"
            R"("scriptType":"transition"}],"direction":null,"format":"","indent":0,)"
            R"("type":"root","version":1}})");
  // The result is loadable stored content.
  auto back = readStoredDocument(textToDocument("INT. A - DAY\n\nJOHN\nHi."));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(outline(*back), "heading:INT. A - DAY | character:JOHN | dialogue:Hi.");
}

}  // namespace
}  // namespace penlore::editor
