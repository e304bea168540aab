/*
 * Checks the figures computed from a screenplay: word totals, pages and runtime, and the rows and
 * charts for elements, characters and locations. Most tests build a small document whose words can
 * be counted by hand, pass it to computeStatistics together with lists of scenes, characters and
 * locations, and compare the result. Words come from the document's blocks, while the character
 * and location rows follow the lists passed in. The remaining tests cover the helpers that read a
 * speaker from a cue and shorten chart labels, and the JSON form of the result.
 */
#include "interchange/script_statistics.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/log.h"
#include "editor/stored_form.h"
#include "interchange/tests/test_documents.h"

namespace penlore::interchange {
namespace {

using testing::docOf;
using testing::El;

// Joins n copies of the word with single spaces, so the text counts as exactly n words. Zero gives
// an empty string.
std::string words(int n, const std::string& word = "w") {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? " " : "") + word;
  return out;
}

TEST(ScriptStatistics, PagesAndRuntime) {
  // A page holds 250 words and a started page counts in full: 200 + 51 = 251 words make 2 pages,
  // while 250 make 1. Each page is a minute of runtime, so 16250 words give 65 pages and "1h 5m".
  // A full hour drops the minutes.
  struct Case {
    int actionWords, dialogueWords;
    std::size_t pages;
    std::string runtime;
  } cases[] = {{0, 0, 0, "0 min"}, {200, 51, 2, "2 min"}, {250, 0, 1, "1 min"},
               {10000, 5000, 60, "1h"}, {16000, 250, 65, "1h 5m"}};
  for (const auto& c : cases) {
    auto doc = docOf({{"action", words(c.actionWords)}, {"dialogue", words(c.dialogueWords)}});
    auto s = computeStatistics(&doc, {});
    EXPECT_EQ(s.totalWords, static_cast<std::size_t>(c.actionWords + c.dialogueWords));
    EXPECT_EQ(s.pages, c.pages);
    EXPECT_EQ(s.runtime, c.pages);
    EXPECT_EQ(formatRuntime(s.runtime), c.runtime);
  }
}

TEST(ScriptStatistics, EmptyDocumentKeepsOnlyEntityCounts) {
  StatisticsInputs entities{{{"INT. A"}}, {{"c1", "ANNA", "red"}}, {{"l1", "A", ""}}};
  // Without a document the row lists stay empty, and the three entity counts are simply the sizes
  // of the lists passed in.
  auto none = computeStatistics(std::optional<std::string_view>(), entities);
  EXPECT_EQ(none.pages, 0u);
  EXPECT_TRUE(none.elementRows.empty());
  EXPECT_TRUE(none.characterRows.empty());
  EXPECT_TRUE(none.locationRows.empty());
  EXPECT_EQ(none.scenes, 1u);
  EXPECT_EQ(none.characters, 1u);
  EXPECT_EQ(none.locations, 1u);

  // A document without blocks has no words, but its characters and locations still get rows.
  auto empty = computeStatistics(std::optional<std::string_view>("{\"root\":{\"children\":[]}}"), entities);
  EXPECT_EQ(empty.pages, 0u);
  EXPECT_EQ(empty.dialoguePercent, 0);
  EXPECT_FALSE(empty.longestScene);
  ASSERT_EQ(empty.characterRows.size(), 1u);
  // With no dialogue at all the share is 0, so the division by a zero total must be avoided.
  EXPECT_EQ(empty.characterRows[0].percent, 0);
  ASSERT_EQ(empty.locationRows.size(), 1u);
  // Location shares are taken from the scene list passed in and not from the document, which has
  // no blocks here: "A" occurs in "INT. A", 1 scene of 1.
  EXPECT_EQ(empty.locationRows[0].percent, 100);

  common::LogCapture log;
  // Text that can't be parsed is logged and yields zero words. It doesn't throw.
  auto bad = computeStatistics(std::optional<std::string_view>("{broken"), entities);
  EXPECT_EQ(bad.totalWords, 0u);
  EXPECT_TRUE(log.contains("Error parsing editor content for statistics:"));
}

TEST(ScriptStatistics, GatheringByElementSceneAndSpeaker) {
  auto doc = docOf({
      {"action", "Before any scene."},                       // 3 action words, no scene
      {"heading", "INT. KITCHEN - DAY"},                      // 4 heading words only
      {"character", "ANNA (V.O.)"},                           // speaker ANNA
      {"dialogue", "One two three."},                         // 3 to ANNA
      {"parenthetical", "(quietly)"},                         // dialogue total, not ANNA
      {"heading", "EXT. GARDEN"},
      {"dialogue", "Still Anna here."},                       // speaker stays across scenes
      {"character", "bo (O.S.) (CONT'D)"},                    // speaker "BO (O.S.)"
      {"dialogue", "Hi."},
      {"transition", "CUT TO:"},                              // action words
      {"heading", "INT. KITCHEN - DAY"},                      // same scene entry again
      {"subheading", "LATER"},                                // action words
      {"outline", "# Act Two"},                               // counts as an action block
  });
  StatisticsInputs entities{{{"INT. KITCHEN - DAY"}, {"EXT. GARDEN"}, {"INT. KITCHEN - NIGHT"}},
                            {{"c-anna", "Anna", "red"}, {"c-bo", "BO", ""}, {"c-cy", "CY", "blue"}},
                            {{"l-kit", "Kitchen", "teal"}, {"l-den", "den", ""}, {"l-gar", "GARDEN", ""}}};
  auto s = computeStatistics(&doc, entities);
  EXPECT_EQ(s.dialogueWords, 3u + 1u + 3u + 1u);
  EXPECT_EQ(s.actionWords, 3u + 2u + 1u + 3u);
  EXPECT_EQ(s.totalWords, 17u);
  EXPECT_EQ(s.dialoguePercent, 47);  // 8/17 = 47.06
  EXPECT_EQ(s.actionPercent, 53);    // 9/17 = 52.9

  // Scenes are gathered by title, so the two KITCHEN headings share one entry. The three words
  // before the first heading belong to no scene: 8 + 6 = 14 of the 17 words.
  ASSERT_EQ(s.sceneWords.size(), 2u);
  EXPECT_EQ(s.sceneWords[0].title, "INT. KITCHEN - DAY");
  // Dialogue, parenthetical, then after the repeated heading the subheading and the outline.
  EXPECT_EQ(s.sceneWords[0].words, 3u + 1u + 1u + 3u);
  EXPECT_EQ(s.sceneWords[1].words, 3u + 1u + 2u);
  EXPECT_EQ(s.averageSceneLength, 7);
  EXPECT_EQ(s.longestScene->title, "INT. KITCHEN - DAY");
  EXPECT_EQ(s.shortestScene->title, "EXT. GARDEN");

  // Rows by words, most first; percentages of a total without heading and cue words.
  std::vector<std::pair<std::string, std::size_t>> rows;
  // Headings and cues get rows here but are left out of the total, so the shares add up to more
  // than 100: the rows hold 32 words against a total of 17.
  for (const auto& r : s.elementRows) rows.emplace_back(r.type, r.words);
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::size_t>>{
                      {"heading", 10}, {"dialogue", 7}, {"action", 6}, {"character", 5},
                      {"transition", 2}, {"parenthetical", 1}, {"subheading", 1}}));
  EXPECT_EQ(s.elementRows[0].percent, 59);  // 10/17
  EXPECT_EQ(s.elementRows[2].blocks, 2u);   // the action and the outline heading

  ASSERT_EQ(s.characterRows.size(), 3u);
  // The list says "Anna" and the cue "ANNA (V.O.)", so names are matched without regard to case.
  // Her 6 words are the 3 in the kitchen and the 3 in the garden, where no new cue was needed.
  EXPECT_EQ(s.characterRows[0].id, "c-anna");
  EXPECT_EQ(s.characterRows[0].blocks, 2u);
  EXPECT_EQ(s.characterRows[0].words, 6u);
  EXPECT_EQ(s.characterRows[0].percent, 75);  // 6 of 8 dialogue words
  // Only the last bracket is cut from "bo (O.S.) (CONT'D)", so the word "Hi." counts as dialogue
  // but goes to no listed character. BO and CY both have 0 words and keep the order of the list.
  EXPECT_EQ(s.characterRows[1].words, 0u);    // "BO (O.S.)" is not BO
  EXPECT_EQ(s.characterRows[1].color, "");

  ASSERT_EQ(s.locationRows.size(), 3u);
  EXPECT_EQ(s.locationRows[0].id, "l-kit");
  // KITCHEN - NIGHT stands in the scene list but not in the document, and still counts: 2 of 3
  // scenes, rounded to 67.
  EXPECT_EQ(s.locationRows[0].scenes, 2u);
  EXPECT_EQ(s.locationRows[0].percent, 67);
  // "den" inside "GARDEN" still counts; equal counts keep the order of the list.
  EXPECT_EQ(s.locationRows[1].id, "l-den");
  EXPECT_EQ(s.locationRows[1].scenes, 1u);
  EXPECT_EQ(s.locationRows[2].id, "l-gar");
}

TEST(ScriptStatistics, SpeakerOfCue) {
  // A closed bracket at the end is cut, along with the spaces before it. An earlier one stays, as
  // does one that is never closed. In "MR. (X(Y)" the cut reaches back to the first opening
  // bracket, since no closing one lies between. Upper case applies to accented letters too.
  std::pair<const char*, const char*> cases[] = {{"anna", "ANNA"},
                                                 {"  Anna (V.O.)  ", "ANNA"},
                                                 {"ANNA (V.O.) (CONT'D)", "ANNA (V.O.)"},
                                                 {"ANNA (", "ANNA ("},
                                                 {"(O.S.)", ""},
                                                 {"MR. (X(Y)", "MR."},
                                                 {"\xC3\xA9lodie (V.O.)", "\xC3\x89LODIE"}};
  for (auto [cue, speaker] : cases) EXPECT_EQ(speakerOfCue(cue), speaker) << cue;
}

TEST(ScriptStatistics, ShortenChartLabel) {
  // The limit covers the letters kept and not the three dots, so a label cut at 12 is 15
  // characters long.
  struct Case {
    const char* name;
    std::size_t max;
    const char* label;
  } cases[] = {{"", 12, ""},
               {"TWELVE CHARS", 12, "TWELVE CHARS"},
               {"THIRTEEN CHRS", 12, "THIRTEEN CHR..."},
               // Characters, not bytes: twelve two-byte letters stay whole, the thirteenth is cut.
               {"\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89", 12,
                "\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89"},
               {"\xC3\x89\xC3\x89\xC3\x89x", 2, "\xC3\x89\xC3\x89..."},
               {"\xF0\x9F\x8E\xAC\xF0\x9F\x8E\xAC", 1, "\xF0\x9F\x8E\xAC..."}};
  for (const auto& c : cases) EXPECT_EQ(shortenChartLabel(c.name, c.max), c.label) << c.name;
}

TEST(ScriptStatistics, ChartsTakeTheFirstRowsWithPaletteIndexes) {
  // Ten characters, C0 speaking most; nine locations, all in no scene.
  std::vector<El> blocks;
  StatisticsInputs entities;
  for (int i = 0; i < 10; ++i) {
    const std::string name = "C" + std::to_string(i) + (i == 0 ? " WITH A LONG NAME" : "");
    entities.characters.push_back({"c" + std::to_string(i), name, i == 1 ? "red" : ""});
    blocks.push_back({"character", name});
    // The word counts fall from 20 to 11 without a tie, so the sorted order is C0 to C9 and each
    // index below names a known character.
    blocks.push_back({"dialogue", words(20 - i)});
  }
  for (int i = 0; i < 9; ++i)
    entities.locations.push_back({"l" + std::to_string(i), "A VERY LONG LOCATION NAME " + std::to_string(i), ""});
  auto doc = docOf(blocks);
  auto s = computeStatistics(&doc, entities);

  ASSERT_EQ(s.characterChart.size(), kCharacterChartBars);
  EXPECT_EQ(s.characterChart[0].id, "c0");
  // Character labels are cut after 12 characters and location labels, further down, after 15.
  EXPECT_EQ(s.characterChart[0].label, "C0 WITH A LO...");
  EXPECT_EQ(s.characterChart[0].name, "C0 WITH A LONG NAME");
  EXPECT_EQ(s.characterChart[0].value, 20u);
  EXPECT_EQ(s.characterChart[0].blocks, 1u);
  EXPECT_EQ(s.characterChart[1].color, "red");
  // A named colour is drawn in its CSS colour; none leaves the palette entry to the view.
  EXPECT_EQ(s.characterChart[1].fill, "hsl(0 84% 60%)");
  EXPECT_EQ(s.characterRows[1].fill, "hsl(0 84% 60%)");
  EXPECT_EQ(s.characterChart[0].fill, "");
  EXPECT_EQ(s.characterChart[7].id, "c7");
  // Palette entries follow the place in the sorted list, modulo eight.
  EXPECT_EQ(s.characterRows[8].paletteIndex, 0u);
  EXPECT_EQ(s.characterRows[9].paletteIndex, 1u);
  EXPECT_EQ(s.characterChart[5].paletteIndex, 5u);

  ASSERT_EQ(s.locationChart.size(), kLocationChartBars);
  EXPECT_EQ(s.locationChart[0].label, "A VERY LONG LOC...");
  EXPECT_EQ(s.locationChart[0].value, 0u);
  EXPECT_EQ(s.locationRows[8].paletteIndex, 0u);

  // The same document without entity lists: its cues alone create no characters, so there is
  // nothing to chart.
  auto none = computeStatistics(&doc, {});
  EXPECT_TRUE(none.characterChart.empty());
  EXPECT_TRUE(none.locationChart.empty());
}

TEST(ScriptStatistics, JsonCarriesEveryFigure) {
  auto doc = docOf({{"heading", "INT. A"}, {"character", "AL"}, {"dialogue", "Hi there."}});
  auto json = nlohmann::json::parse(statisticsToJson(computeStatistics(&doc, {{{"INT. A"}}, {{"c", "AL", "red"}}, {}})));
  for (const char* key : {"totalWords", "pages", "runtime", "dialogueWords", "actionWords", "dialoguePercent",
                          "actionPercent", "elementRows", "sceneWords", "averageSceneLength", "longestScene",
                          "shortestScene", "characterRows", "locationRows", "characterChart", "locationChart",
                          "scenes", "characters", "locations", "runtimeText"})
    EXPECT_TRUE(json.contains(key)) << key;
  // Heading and cue words are left out of the total, so the 2 words of dialogue are all there is.
  // They still fill one started page, hence "1 min".
  EXPECT_EQ(json["dialoguePercent"], 100);
  EXPECT_EQ(json["characterRows"][0]["words"], 2);
  EXPECT_EQ(json["longestScene"]["title"], "INT. A");
  EXPECT_EQ(json["runtimeText"], "1 min");
  EXPECT_EQ(json["characterChart"][0]["label"], "AL");
  // The bar's `value` member is written under the key "words" for characters.
  EXPECT_EQ(json["characterChart"][0]["words"], 2);
  EXPECT_EQ(json["characterRows"][0]["paletteIndex"], 0);
  auto empty = nlohmann::json::parse(statisticsToJson(computeStatistics(nullptr, {})));
  // With no scenes the key is kept and holds null, so a reader must be ready for that.
  EXPECT_TRUE(empty["longestScene"].is_null());
}

}  // namespace
}  // namespace penlore::interchange
