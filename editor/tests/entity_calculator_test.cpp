/*
 * Checks how scenes, locations, characters and outline headings are worked out from a stored
 * document, how notes are assigned to scenes, and how queued calculations replace each other.
 * Documents are built from short text lines, or block by block where the children matter, and then
 * written to their stored form, since that string is what the calculation takes. Results are
 * mostly compared as plain lists of names, so order and duplicates are tested along with the
 * content. The queue test runs on a manual clock, so its delays pass without waiting.
 */
#include "editor/entity_calculator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/log.h"
#include "editor/nodes.h"
#include "editor/stored_form.h"

namespace penlore::editor {
namespace {

// A document from lines "type:text": the seven element types, "#1".."#3" outline levels, "pb"
// for a page break, "p" for a plain paragraph, "untyped" for an element without a type.
std::string content(const std::vector<std::string>& lines) {
  Document doc;
  for (const std::string& line : lines) {
    // Only the first colon separates, so the text may contain more of them. Without one, the whole
    // line is the kind and the text is empty.
    std::size_t colon = line.find(':');
    std::string kind = line.substr(0, colon);
    std::string text = colon == std::string::npos ? "" : line.substr(colon + 1);
    if (kind == "pb") {
      doc.appendBlock(makePageBreak());
    } else if (kind[0] == '#') {
      // The level is the single digit after "#": '3' - '0' is 3.
      doc.appendBlock(makeOutline(kind[1] - '0', text));
    } else if (kind == "p") {
      doc.appendBlock(makePlainParagraph(text));
    } else if (kind == "untyped") {
      // Built as an action first and then stripped of its type, as the node helper needs one to
      // start from.
      Block b = makeScriptParagraph(ElementType::Action, text);
      b.scriptType.reset();
      doc.appendBlock(std::move(b));
    } else {
      // The kind has to be a known element name; the result is used without a check.
      doc.appendBlock(makeScriptParagraph(*elementTypeFromName(kind), text));
    }
  }
  return writeStoredDocument(doc);
}

// Puts the number before the title, so one comparison covers numbering, order and text.
std::vector<std::string> titles(const EntityLists& lists) {
  std::vector<std::string> out;
  for (const auto& s : lists.scenes) out.push_back(std::to_string(s.number) + " " + s.title);
  return out;
}
std::vector<std::string> names(const std::vector<NamedEntity>& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e.name);
  return out;
}
using Names = std::vector<std::string>;

TEST(EntityCalculator, ScenesSkipEmptyHeadingsAndCollectLocations) {
  common::LogCapture log;
  EntityLists lists = calculateEntities(
      content({"heading:INT. KITCHEN - DAY", "heading:  ", "heading:EXT. GARDEN - NIGHT",
               "heading:INT./EXT. CAR - MOVING", "heading:int. kitchen - night"}),
      "script-1");
  // The blank second heading neither becomes a scene nor uses up a number, so the garden is scene
  // 2.
  EXPECT_EQ(titles(lists), (Names{"1 INT. KITCHEN - DAY", "2 EXT. GARDEN - NIGHT",
                                  "3 INT./EXT. CAR - MOVING", "4 int. kitchen - night"}));
  // Locations are told apart by exact case, so "KITCHEN" and "kitchen" both stay, and the
  // "INT./EXT." heading adds none.
  EXPECT_EQ(names(lists.locations), (Names{"KITCHEN", "GARDEN", "kitchen"}));
  EXPECT_TRUE(lists.props.empty());
  EXPECT_TRUE(log.contains("[Entity Calculator] Starting calculation for script: script-1"));
  // The count is of all nodes read, including the blank heading that gives no scene.
  EXPECT_TRUE(log.contains("[Entity Calculator] Found 5 nodes"));
}

TEST(EntityCalculator, HeadingLocationRules) {
  struct Case {
    const char* heading;
    std::optional<std::string> location;
  } cases[] = {
      {"INT. KITCHEN - DAY", "KITCHEN"},
      {"EXT. PARK", "PARK"},
      {"INT KITCHEN   -   DAY", "KITCHEN"},
      {"INT. HOUSE - KITCHEN - DAY", "HOUSE"},
      {"INT. KITCHEN -DAY", "KITCHEN -DAY"},
      {"ИНТ. КУХНЯ - ДЕНЬ", "КУХНЯ"},
      {"intérieur café - nuit", "café"},
      {"ÉXT. PLAGE - JOUR", "PLAGE"},
      {"INT./EXT. CAR - DAY", std::nullopt},
      {"I/E CAR", std::nullopt},
      {"INT.KITCHEN", std::nullopt},
      {"A×B ROOM", std::nullopt},
      {"1. ROOM", std::nullopt},
      {"INT.", std::nullopt},
  };
  // The location starts after the first word and a space and ends at the first dash with space on
  // both sides: "HOUSE - KITCHEN - DAY" gives "HOUSE", while "KITCHEN -DAY" stays whole. The first
  // word may be in any of the tested alphabets, but a slash, a digit or the sign "×" in it means
  // no location, as does a missing space after "INT.".
  for (const Case& c : cases) EXPECT_EQ(headingLocation(c.heading), c.location) << c.heading;
}

TEST(EntityCalculator, ExcerptIsFirstActionOfTheScene) {
  // Longer than the limit and padded with spaces below, to show that the text is trimmed before it
  // is cut to 100 characters.
  std::string longAction(130, 'x');
  EntityLists lists = calculateEntities(
      content({"heading:INT. A - DAY", "character:JOHN", "dialogue:Hi.", "action:   ",
               "action:  " + longAction + "  ", "heading:INT. B - DAY", "dialogue:Hello.",
               "heading:", "action:Not B's excerpt: an empty heading ends the scan.",
               "heading:INT. C - DAY", "p:A plain paragraph counts as action."}),
      "s");
  ASSERT_EQ(lists.scenes.size(), 3u);
  EXPECT_EQ(lists.scenes[0].excerpt, std::string(100, 'x'));
  // Scene B has only dialogue before the empty heading. That heading opens no scene, yet the
  // action behind it must not be credited to B.
  EXPECT_EQ(lists.scenes[1].excerpt, std::nullopt);
  EXPECT_EQ(lists.scenes[2].excerpt, "A plain paragraph counts as action.");
}

TEST(EntityCalculator, CueNamesAreCleanedAndBounded) {
  struct Case {
    std::string cue;
    std::string name;
  } cases[] = {
      {"JOHN (V.O.) (CONT'D)", "JOHN"}, {"  john  ", "JOHN"},     {"MARY(O.S.)", "MARY"},
      {"маша (за кадром)", "МАША"},     {"DR. (WHO", "DR. (WHO"}, {"(V.O.)", ""},
      {"BOB ()", "BOB ()"},             {"JOHN ((V.O.)", "JOHN"},   {"ANN (x(y) (z)", "ANN"},
      {"SAM (A)B (C)", "SAM (A)B"},
  };
  // Bracketed groups are removed from the end as long as there are any, and the rest is trimmed
  // and put in capitals. An unclosed "(WHO" and an empty "()" are kept, and in "SAM (A)B (C)" only
  // the last group goes, as "B" follows the other.
  for (const Case& c : cases) EXPECT_EQ(cueName(c.cue), c.name) << c.cue;

  EntityLists lists = calculateEntities(
      content({"character:NARRATOR", "heading:INT. A - DAY", "character:john",
               "character:JOHN (V.O.)", "character:" + std::string(49, 'B'),
               "character:" + std::string(50, 'C'), "character:(CONT'D)", "character:ANNA",
               "heading:INT. B - DAY", "character:ANNA"}),
      "s");
  // "john" and "JOHN (V.O.)" clean to the same name and give one entry. A name of 49 characters is
  // accepted and one of 50 is not, and "(CONT'D)" leaves nothing to list.
  EXPECT_EQ(names(lists.characters), (Names{"NARRATOR", "JOHN", std::string(49, 'B'), "ANNA"}));
  ASSERT_EQ(lists.scenes.size(), 2u);
  auto sceneNames = [](const SceneEntry& s) {
    Names out;
    for (const auto& c : s.characters) out.push_back(c.name);
    return out;
  };
  // The narrator speaks before the first heading and so belongs to the script but to no scene.
  EXPECT_EQ(sceneNames(lists.scenes[0]), (Names{"JOHN", std::string(49, 'B'), "ANNA"}));
  // Anna is listed again here although scene A already has her: names are unique per scene, not
  // used up by the first one.
  EXPECT_EQ(sceneNames(lists.scenes[1]), (Names{"ANNA"}));
  // A scene's entry is the script-level character.
  EXPECT_EQ(lists.scenes[1].characters[0].id, lists.characters[3].id);
  EXPECT_EQ(lists.scenes[1].characters[0].color, lists.characters[3].color);
}

TEST(EntityCalculator, ScenesAndOutlinesShareDocumentOrder) {
  EntityLists lists = calculateEntities(
      content({"#1:# ACT ONE", "heading:INT. A - DAY", "#3:### The beat", "#2:no prefix",
               "heading:INT. B - DAY", "#1:", "pb"}),
      "s");
  // Scenes and outline headings draw from one counter, so their orders interleave from 0 to 5
  // without a gap.
  ASSERT_EQ(lists.outlines.size(), 4u);
  EXPECT_EQ(lists.outlines[0].title, "ACT ONE");
  EXPECT_EQ(lists.outlines[0].documentOrder, 0);
  EXPECT_EQ(lists.scenes[0].documentOrder, 1);
  // The leading "###" and its space are not part of the title; a heading without a prefix keeps
  // its text as it is.
  EXPECT_EQ(lists.outlines[1].title, "The beat");
  EXPECT_EQ(lists.outlines[1].level, 3);
  EXPECT_EQ(lists.outlines[1].documentOrder, 2);
  EXPECT_EQ(lists.outlines[2].title, "no prefix");
  EXPECT_EQ(lists.outlines[2].documentOrder, 3);
  EXPECT_EQ(lists.scenes[1].documentOrder, 4);
  // An empty outline heading still counts.
  EXPECT_EQ(lists.outlines[3].title, "");
  EXPECT_EQ(lists.outlines[3].documentOrder, 5);
}

TEST(EntityCalculator, IdentifiersAndColours) {
  // Independent values: uuid5(DNS, "script-1:1-INT. KITCHEN - DAY") and (…, "script-1:JOHN").
  EXPECT_EQ(sceneId("script-1", 1, "INT. KITCHEN - DAY"), "scene-7339e079-fa2");
  EXPECT_EQ(characterId("script-1", "JOHN"), "char-8937ff1c-1c1");
  struct Case {
    const char* name;
    const char* color;
  } colours[] = {{"JOHN", "amber"},   {"KITCHEN", "purple"},
                 {"МАША", "violet"},  {"🎬 CREW", "blue"},
                 {"A VERY LONG CHARACTER NAME THAT OVERFLOWS", "yellow"}};
  // A colour follows from the name alone, so the expected values hold in any script.
  for (const Case& c : colours) EXPECT_EQ(entityColor(c.name), c.color) << c.name;

  // Inserting a scene above scene 3 renumbers the later scenes, giving them new ids.
  std::vector<std::string> before = {"heading:INT. A - DAY", "heading:INT. B - DAY",
                                     "heading:INT. C - DAY", "heading:INT. D - DAY"};
  std::vector<std::string> after = before;
  // The new heading takes index 2, so scene C moves from index 2 to 3 and its number from 3 to 4.
  after.insert(after.begin() + 2, "heading:INT. NEW - DAY");
  EntityLists a = calculateEntities(content(before), "s");
  EntityLists b = calculateEntities(content(after), "s");
  EXPECT_EQ(a.scenes[0].id, b.scenes[0].id);
  EXPECT_EQ(a.scenes[1].id, b.scenes[1].id);
  // Both are scene C with the same title; the changed number alone gives the new id.
  EXPECT_NE(a.scenes[2].id, b.scenes[3].id);
  EXPECT_NE(a.scenes[3].id, b.scenes[4].id);
  EXPECT_EQ(b.scenes[3].number, 4);
  // The same text in another script gives other ids.
  EXPECT_NE(calculateEntities(content(before), "t").scenes[0].id, a.scenes[0].id);
}

TEST(EntityCalculator, FlattensEveryKindOfNode) {
  Document doc;
  Block heading = makeScriptParagraph(ElementType::Heading);
  // Text under a comment mark counts like plain text, so "ROOM" has to appear in the title.
  heading.children = {makeTextRun("INT. "), makeCommentMark("ROOM", "c1"), makeLineBreak(),
                      makeTextRun(" - DAY")};
  doc.appendBlock(heading);
  Block untyped = makeScriptParagraph(ElementType::Action);
  untyped.scriptType.reset();
  // The tab in front must not show up in the excerpt.
  untyped.children = {makeTabRun(), makeTextRun("Untyped is action")};
  doc.appendBlock(untyped);
  Block unknown = makeScriptParagraph(ElementType::Character, "WHO");
  unknown.scriptType = "shot";  // kept, but contributes nothing
  doc.appendBlock(unknown);
  EntityLists lists = calculateEntities(writeStoredDocument(doc), "s");
  ASSERT_EQ(lists.scenes.size(), 1u);
  EXPECT_EQ(lists.scenes[0].title, "INT. ROOM - DAY");  // the line break adds nothing
  EXPECT_EQ(lists.scenes[0].excerpt, "Untyped is action");
  EXPECT_TRUE(lists.characters.empty());
}

TEST(EntityCalculator, BadContentGivesEmptyLists) {
  struct Case {
    const char* name;
    std::string content;
    bool logsError;
  } cases[] = {
      {"empty", "", false},
      {"not json", "{\"root\":", true},
      {"trailing text", content({"heading:INT. A - DAY"}) + "x", true},
      {"no root", "{\"other\":1}", false},
      {"root without children", "{\"root\":{\"type\":\"root\"}}", false},
      {"array", "[1,2]", false},
  };
  for (const Case& c : cases) {
    common::LogCapture log;
    // Content that is not valid JSON is logged, while valid JSON without the expected structure
    // gives the same empty lists silently.
    EXPECT_EQ(calculateEntities(c.content, "s"), EntityLists{}) << c.name;
    EXPECT_EQ(log.contains("[Entity Calculator] Error calculating entities:"), c.logsError)
        << c.name;
  }
  // Content encoded twice reads like the document it holds.
  std::string inner = content({"heading:INT. A - DAY"});
  // Builds a JSON string holding the document by hand: quotes and backslashes are escaped and the
  // whole is put in quotes.
  std::string twice = "\"";
  for (char ch : inner) {
    if (ch == '"' || ch == '\\') twice += '\\';
    twice += ch;
  }
  twice += "\"";
  EXPECT_EQ(calculateEntities(twice, "s").scenes.size(), 1u);
}

TEST(EntityCalculator, CommentsBelongToTheSceneTheyLieIn) {
  Document doc;
  // Gives a block whose comment mark is its second child, so the search has to look past the
  // first.
  auto withMark = [](ElementType type, const char* mark) {
    Block b = makeScriptParagraph(type);
    b.children = {makeTextRun("text "), makeCommentMark("marked", mark)};
    return b;
  };
  doc.appendBlock(withMark(ElementType::Action, "m0"));  // before any heading
  doc.appendBlock(makeScriptParagraph(ElementType::Heading, "INT. A - DAY"));
  doc.appendBlock(makeScriptParagraph(ElementType::Heading, " "));  // not a scene
  doc.appendBlock(makeScriptParagraph(ElementType::Heading, "INT. B - DAY"));
  doc.appendBlock(withMark(ElementType::Action, "m2"));
  doc.appendBlock(withMark(ElementType::Heading, "m3"));  // a heading holding a mark
  std::string stored = writeStoredDocument(doc);
  EntityLists lists = calculateEntities(stored, "s");
  ASSERT_EQ(lists.scenes.size(), 3u);
  // "nx" points to a mark that the document does not hold, and the mark of "n0" lies before the
  // first scene; neither note may turn up under any scene.
  std::vector<NoteRef> notes = {{"n0", "m0"}, {"n2", "m2"}, {"n3", "m3"}, {"nx", "gone"}};
  auto map = computeSceneNotesMap(stored, notes, lists.scenes);
  // Each scene has an entry even if it has no notes, so its list can be looked up directly.
  EXPECT_EQ(map.size(), 3u);
  EXPECT_TRUE(map[lists.scenes[0].id].empty());
  EXPECT_EQ(map[lists.scenes[1].id], (Names{"n2"}));
  // A mark inside a heading belongs to the scene that heading opens, not to the one before it.
  EXPECT_EQ(map[lists.scenes[2].id], (Names{"n3"}));
  // Without notes the map itself is empty, with no entries per scene.
  EXPECT_TRUE(computeSceneNotesMap(stored, {}, lists.scenes).empty());
  common::LogCapture log;
  // Unreadable content must assign no note. Looking the scene up with [] gives an empty list
  // whether or not it has an entry, so this does not tell the two apart.
  EXPECT_TRUE(computeSceneNotesMap("{", notes, lists.scenes)[lists.scenes[0].id].empty());
  EXPECT_TRUE(log.contains("[Entity Calculator] Error computing scene-notes map:"));
}

TEST(EntityCalculator, OvertakenRequestsAreDroppedWithTheirCompletions) {
  common::ManualScheduler clock;
  common::LogCapture log;
  EntityCalculator calculator(clock);
  EXPECT_TRUE(log.contains("[Entity Calculator] Entity calculator initialized"));
  std::vector<std::string> done;
  calculator.queueEntityCalculation(content({"heading:INT. FIRST - DAY"}), "a",
                                    [&](const EntityLists& l) { done.push_back(l.scenes[0].title); });
  // Still within the first request's wait, so the second one finds it pending.
  clock.advance(300);
  calculator.queueEntityCalculation(content({"heading:INT. SECOND - DAY"}), "b",
                                    [&](const EntityLists& l) { done.push_back(l.scenes[0].title); });
  // The wait counts from the latest request: 799 in total have passed since the first, yet nothing
  // has run. One more makes 500 since the second, and a single calculation follows.
  clock.advance(499);
  EXPECT_EQ(calculator.calculations(), 0u);
  clock.advance(1);
  EXPECT_EQ(calculator.calculations(), 1u);
  EXPECT_EQ(done, (Names{"INT. SECOND - DAY"}));
  // Leaves ample time for the replaced request to show up late; its completion must not be called
  // at all.
  clock.advance(5000);
  EXPECT_EQ(done.size(), 1u);
}

}  // namespace
}  // namespace penlore::editor
