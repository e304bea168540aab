/*
 * Turns a script's blocks and its entity lists into word counts, shares, ranked rows and chart
 * bars, and writes the result as JSON. One pass over the blocks tallies words by element type,
 * scene heading and speaker. The later figures come from those tallies and the entity lists, in a
 * fixed order: totals, then shares, then sorting, then chart bars, because each stage reads the
 * one before. Characters are joined to speakers by upper-case name, locations to scenes by
 * searching the titles. The overload for stored text parses it and hands the document to the other
 * one.
 */
#include "interchange/script_statistics.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "common/json.h"
#include "common/log.h"
#include "common/unicode_text.h"
#include "editor/scene_colors.h"
#include "interchange/export_content.h"
#include "interchange/text_utils.h"

namespace penlore::interchange {

namespace {

// A double, so that the page division keeps its fraction for the rounding up.
constexpr double kWordsPerPage = 250;

// Nearest whole number, halves upwards.
long roundHalfUp(double x) { return static_cast<long>(std::floor(x + 0.5)); }

// An empty whole gives 0 instead of a division by zero. Shares are rounded one by one and need not
// add up to 100: 1 and 7 of 8 are 12.5 and 87.5, which become 13 and 88.
long percentOf(std::size_t part, std::size_t whole) {
  return whole == 0 ? 0 : roundHalfUp(static_cast<double>(part) / static_cast<double>(whole) * 100.0);
}

// Dialogue tally of one speaker, kept under the name that speakerOfCue returns.
struct Speaker {
  std::size_t blocks = 0;
  std::size_t words = 0;
};

// Keeps first-seen order so that equal counts keep the order of the script after sorting.
template <typename Row>
struct OrderedRows {
  std::vector<Row> rows;
  std::unordered_map<std::string, std::size_t> index;
  // A new key is given the position the next row will have, so the row must be added straight
  // after. The reference holds only until another new key is added, since the vector may then move
  // its rows; whoever needs a row for longer keeps its index.
  Row& at(const std::string& key) {
    auto [it, inserted] = index.try_emplace(key, rows.size());
    if (inserted) rows.emplace_back();
    return rows[it->second];
  }
};

// An unknown or empty colour name falls through to an empty string, which the JSON shows as null.
std::string fillOf(const std::string& color) {
  for (const auto& c : editor::sceneColors())
    if (c.name == color) return std::string(c.display);
  return {};
}

}  // namespace

// Counts only the bytes that begin a UTF-8 character, so the cut never splits one. The dots come
// on top of maxLength.
std::string shortenChartLabel(std::string_view name, std::size_t maxLength) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) continue;  // continuation byte
    // Tested before counting, so the cut happens only when one more character really follows. With
    // a maxLength of 3, "ABC" stays whole and "ABCD" becomes "ABC...".
    if (count == maxLength) return std::string(name.substr(0, i)) + "...";
    ++count;
  }
  return std::string(name);
}

// "Anna (V.O.)" gives "ANNA". Only the last part goes: "ANNA (V.O.) (CONT'D)" gives "ANNA (V.O.)",
// which is tallied as a speaker of its own.
std::string speakerOfCue(std::string_view cue) {
  // One trailing "(...)" with optional white space around it.
  std::string_view text = cue;
  // A copy without trailing white space, so that a ")" followed by blanks is still found at the
  // end; text stays the whole cue unless a part is cut off.
  std::string_view end = text;
  std::size_t n;
  while ((n = whiteSpaceLengthBefore(end, end.size())) > 0) end.remove_suffix(n);
  if (!end.empty() && end.back() == ')') {
    // The earliest "(" after the previous ")" opens the part.
    std::size_t previousClose = end.size() >= 2 ? end.rfind(')', end.size() - 2) : std::string_view::npos;
    // Starting after the previous ")" keeps earlier parts in the name, while an unclosed "(" is
    // cut along with the last part: "ANNA (A (B)" gives "ANNA".
    std::size_t from = previousClose == std::string_view::npos ? 0 : previousClose + 1;
    std::size_t open = end.find('(', from);
    if (open != std::string_view::npos && open < end.size() - 1) text = end.substr(0, open);
  }
  return common::toUpperCase(trimText(text));
}

std::string formatRuntime(std::size_t minutes) {
  if (minutes < 60) return std::to_string(minutes) + " min";
  std::string out = std::to_string(minutes / 60) + "h";
  // Full hours drop the minutes: 120 gives "2h", not "2h 0m".
  if (minutes % 60) out += " " + std::to_string(minutes % 60) + "m";
  return out;
}

// The three entity counts come from the lists, not from the blocks, so they are set before the
// document is looked at.
ScriptStatistics computeStatistics(const editor::Document* doc, const StatisticsInputs& entities) {
  ScriptStatistics s;
  s.scenes = entities.scenes.size();
  s.characters = entities.characters.size();
  s.locations = entities.locations.size();
  if (!doc) return s;  // without document text every other figure is 0 or empty

  OrderedRows<ElementTypeRow> types;
  OrderedRows<SceneWords> scenes;
  std::unordered_map<std::string, Speaker> speakers;
  // An index and not a pointer, because a new heading may move the rows. It is empty until the
  // first heading; words before that count in the totals but in no scene.
  std::optional<std::size_t> currentSceneIndex;
  std::string speaker;
  // Tells "no cue yet" from a cue whose name is empty. The speaker stays in force until the next
  // cue, also across action and headings.
  bool haveSpeaker = false;

  {
    for (const auto& ptr : doc->blocks()) {
      const editor::Block& block = *ptr;
      // Blocks of another kind, or without a script type, are counted as action.
      const std::string type =
          block.kind == editor::BlockKind::ScriptParagraph && block.scriptType ? *block.scriptType : "action";
      const std::string text = block.text();  // line breaks and tabs keep words apart
      const std::size_t words = countWords(text);
      ElementTypeRow& row = types.at(type);
      row.type = type;
      row.blocks += 1;
      row.words += words;

      if (type == "heading") {
        // Scenes are told apart by their heading text alone, so two headings "INT. KITCHEN - DAY"
        // with 30 and 20 words share one row of 50.
        SceneWords& scene = scenes.at(text);
        scene.title = text;
        currentSceneIndex = scenes.index[text];
      } else if (type == "character") {
        speaker = speakerOfCue(text);
        haveSpeaker = true;
      } else {
        // Parentheticals count as dialogue words but are not credited to the speaker. With one
        // such word and three spoken ones, dialogueWords is 4 and the speaker has 3, or 75
        // percent.
        if (type == "dialogue" || type == "parenthetical")
          s.dialogueWords += words;
        else
          s.actionWords += words;
        if (currentSceneIndex) scenes.rows[*currentSceneIndex].words += words;
        if (type == "dialogue" && haveSpeaker) {
          Speaker& sp = speakers[speaker];
          sp.blocks += 1;
          sp.words += words;
        }
      }
    }
  }

  // Heading and cue words are left out here though they have element rows, so the row shares can
  // pass 100 together: 4 heading words beside 10 others show as 40 percent.
  s.totalWords = s.dialogueWords + s.actionWords;
  // A started page counts as a whole one: 250 words make 1 page, 251 make 2, none make 0. The
  // runtime then takes one minute for each page.
  s.pages = static_cast<std::size_t>(std::ceil(static_cast<double>(s.totalWords) / kWordsPerPage));
  s.runtime = s.pages;
  s.dialoguePercent = percentOf(s.dialogueWords, s.totalWords);
  s.actionPercent = percentOf(s.actionWords, s.totalWords);

  s.elementRows = std::move(types.rows);
  for (auto& row : s.elementRows) row.percent = percentOf(row.words, s.totalWords);
  std::stable_sort(s.elementRows.begin(), s.elementRows.end(),
                   [](const auto& a, const auto& b) { return a.words > b.words; });

  s.sceneWords = std::move(scenes.rows);
  // Without scenes there is nothing to divide by and no first or last element, so the average
  // stays 0 and both extremes stay unset.
  if (!s.sceneWords.empty()) {
    double sum = 0;
    for (const auto& sc : s.sceneWords) sum += static_cast<double>(sc.words);
    s.averageSceneLength = roundHalfUp(sum / static_cast<double>(s.sceneWords.size()));
    // Sorted as a copy, because sceneWords itself keeps the order of the script.
    std::vector<SceneWords> sorted = s.sceneWords;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.words > b.words; });
    // Among equal lengths the longest is the earliest scene and the shortest the latest; a single
    // scene is both.
    s.longestScene = sorted.front();
    s.shortestScene = sorted.back();
  }

  for (const auto& c : entities.characters) {
    CharacterRow row{c.id, c.name, 0, 0, 0, c.color};
    // The same upper-casing as in speakerOfCue makes the keys comparable. A character without a
    // matching cue keeps a row of zeros.
    auto it = speakers.find(common::toUpperCase(c.name));
    if (it != speakers.end()) {
      row.blocks = it->second.blocks;
      row.words = it->second.words;
    }
    row.percent = percentOf(row.words, s.dialogueWords);
    s.characterRows.push_back(std::move(row));
  }
  std::stable_sort(s.characterRows.begin(), s.characterRows.end(),
                   [](const auto& a, const auto& b) { return a.words > b.words; });

  // Case is ignored the way the interface compares names: both sides in one case.
  std::vector<std::string> foldedTitles;
  foldedTitles.reserve(entities.scenes.size());
  for (const auto& sc : entities.scenes) foldedTitles.push_back(common::toUpperCase(sc.title));
  for (const auto& l : entities.locations) {
    LocationRow row{l.id, l.name, 0, 0, l.color};
    const std::string name = common::toUpperCase(l.name);
    // The name may stand anywhere in the title, so one scene can count for several locations:
    // "INT. HOUSE - KITCHEN" counts for both "House" and "Kitchen".
    for (const auto& title : foldedTitles)
      if (title.find(name) != std::string::npos) ++row.scenes;
    row.percent = percentOf(row.scenes, entities.scenes.size());
    s.locationRows.push_back(std::move(row));
  }
  std::stable_sort(s.locationRows.begin(), s.locationRows.end(),
                   [](const auto& a, const auto& b) { return a.scenes > b.scenes; });

  // Must follow the sorting, since palette entry and place in the chart both depend on the rank.
  // With 8 entries, the ninth row starts again at entry 0.
  for (std::size_t i = 0; i < s.characterRows.size(); ++i) {
    CharacterRow& row = s.characterRows[i];
    row.paletteIndex = i % kChartPaletteSize;
    row.fill = fillOf(row.color);
    if (i < kCharacterChartBars)
      s.characterChart.push_back({row.id, row.name, shortenChartLabel(row.name, kCharacterChartLabelLength), row.words,
                                  row.blocks, row.color, row.fill, row.paletteIndex});
  }
  for (std::size_t i = 0; i < s.locationRows.size(); ++i) {
    LocationRow& row = s.locationRows[i];
    row.paletteIndex = i % kChartPaletteSize;
    row.fill = fillOf(row.color);
    if (i < kLocationChartBars)
      s.locationChart.push_back({row.id, row.name, shortenChartLabel(row.name, kLocationChartLabelLength), row.scenes,
                                 0, row.color, row.fill, row.paletteIndex});
  }
  return s;
}

ScriptStatistics computeStatistics(std::optional<std::string_view> content, const StatisticsInputs& entities) {
  // The cast names the pointer overload, which handles the case without text.
  if (!content) return computeStatistics(static_cast<const editor::Document*>(nullptr), entities);
  ExportContent read = readExportContent(*content);
  if (read.status == ExportContent::Status::Unreadable)
    common::logError("Error parsing editor content for statistics: " + read.error);
  // Text that holds no blocks (or cannot be read) still counts the entities against no words.
  return computeStatistics(&read.document, entities);
}

std::string statisticsToJson(const ScriptStatistics& s) {
  // Keys in the order the figures are listed, not sorted.
  using Json = nlohmann::ordered_json;
  // An unset scene is written as null, not as an object with an empty title.
  auto scene = [](const std::optional<SceneWords>& sc) -> Json {
    if (!sc) return nullptr;
    return Json{{"title", sc->title}, {"words", sc->words}};
  };
  auto fill = [](const std::string& f) -> Json { return f.empty() ? Json(nullptr) : Json(f); };
  // Created as arrays up front: a default Json is null, and an empty list would then be written as
  // null instead of [].
  Json elementRows = Json::array(), sceneWords = Json::array(), characterRows = Json::array(),
       locationRows = Json::array(), characterChart = Json::array(), locationChart = Json::array();
  for (const auto& r : s.elementRows)
    elementRows.push_back({{"type", r.type}, {"blocks", r.blocks}, {"words", r.words}, {"percent", r.percent}});
  for (const auto& r : s.sceneWords) sceneWords.push_back({{"title", r.title}, {"words", r.words}});
  for (const auto& r : s.characterRows)
    characterRows.push_back({{"id", r.id}, {"name", r.name}, {"blocks", r.blocks}, {"words", r.words},
                             {"percent", r.percent}, {"color", r.color}, {"fill", fill(r.fill)}, {"paletteIndex", r.paletteIndex}});
  for (const auto& r : s.locationRows)
    locationRows.push_back({{"id", r.id}, {"name", r.name}, {"scenes", r.scenes}, {"percent", r.percent},
                            {"color", r.color}, {"fill", fill(r.fill)}, {"paletteIndex", r.paletteIndex}});
  // Both charts share ChartBar, so its value is named here: "words" for characters, "scenes" for
  // locations, which also leave out the unused blocks.
  for (const auto& b : s.characterChart)
    characterChart.push_back({{"id", b.id}, {"name", b.name}, {"label", b.label}, {"words", b.value},
                              {"blocks", b.blocks}, {"color", b.color}, {"fill", fill(b.fill)}, {"paletteIndex", b.paletteIndex}});
  for (const auto& b : s.locationChart)
    locationChart.push_back({{"id", b.id}, {"name", b.name}, {"label", b.label}, {"scenes", b.value},
                             {"color", b.color}, {"fill", fill(b.fill)}, {"paletteIndex", b.paletteIndex}});
  Json out = Json::object();
  out["totalWords"] = s.totalWords;
  out["pages"] = s.pages;
  out["runtime"] = s.runtime;
  out["runtimeText"] = formatRuntime(s.runtime);
  out["dialogueWords"] = s.dialogueWords;
  out["actionWords"] = s.actionWords;
  out["dialoguePercent"] = s.dialoguePercent;
  out["actionPercent"] = s.actionPercent;
  out["elementRows"] = std::move(elementRows);
  out["sceneWords"] = std::move(sceneWords);
  out["averageSceneLength"] = s.averageSceneLength;
  out["longestScene"] = scene(s.longestScene);
  out["shortestScene"] = scene(s.shortestScene);
  out["characterRows"] = std::move(characterRows);
  out["locationRows"] = std::move(locationRows);
  out["characterChart"] = std::move(characterChart);
  out["locationChart"] = std::move(locationChart);
  out["scenes"] = s.scenes;
  out["characters"] = s.characters;
  out["locations"] = s.locations;
  // Compact output. Invalid UTF-8 in a title or name is replaced by U+FFFD, where the default
  // handler would throw.
  return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace penlore::interchange
