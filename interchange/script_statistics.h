#pragma once
// The figures of the statistics dialog: word counts of dialogue and action, estimated pages and
// running time, the split among element types, scene lengths, how much each character speaks and
// how often each location appears. Computed from the document and the entity lists that
// extraction derived from it; nothing is stored.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/document.h"

namespace penlore::interchange {

struct StatisticsScene {
  std::string title;
};

struct StatisticsEntity {
  std::string id;
  std::string name;
  std::string color;
};

struct ElementTypeRow {
  std::string type;
  std::size_t blocks = 0;
  std::size_t words = 0;
  long percent = 0;
};

struct SceneWords {
  std::string title;
  std::size_t words = 0;
};

// The chart colours: an entity without a colour takes the entry of its index (modulo the size).
inline constexpr std::size_t kChartPaletteSize = 8;
inline constexpr std::size_t kCharacterChartBars = 8;
inline constexpr std::size_t kCharacterChartLabelLength = 12;
inline constexpr std::size_t kLocationChartBars = 6;
inline constexpr std::size_t kLocationChartLabelLength = 15;

struct CharacterRow {
  std::string id;
  std::string name;
  std::size_t blocks = 0;
  std::size_t words = 0;
  long percent = 0;
  std::string color;
  std::string fill;  // the CSS colour of `color`; empty when it names none (the palette entry is used)
  std::size_t paletteIndex = 0;
};

struct LocationRow {
  std::string id;
  std::string name;
  std::size_t scenes = 0;
  long percent = 0;
  std::string color;
  std::string fill;  // the CSS colour of `color`; empty when it names none (the palette entry is used)
  std::size_t paletteIndex = 0;
};

// One bar of a chart: the first rows of a list, the name shortened for the axis.
struct ChartBar {
  std::string id;
  std::string name;
  std::string label;
  std::size_t value = 0;   // dialogue words, or scenes
  std::size_t blocks = 0;  // dialogue blocks (characters only)
  std::string color;
  std::string fill;  // the CSS colour of `color`; empty when it names none (the palette entry is used)
  std::size_t paletteIndex = 0;
};

struct ScriptStatistics {
  std::size_t totalWords = 0;
  std::size_t pages = 0;
  std::size_t runtime = 0;  // minutes
  std::size_t dialogueWords = 0;
  std::size_t actionWords = 0;
  long dialoguePercent = 0;
  long actionPercent = 0;
  std::vector<ElementTypeRow> elementRows;
  std::vector<SceneWords> sceneWords;
  long averageSceneLength = 0;
  std::optional<SceneWords> longestScene;
  std::optional<SceneWords> shortestScene;
  std::vector<CharacterRow> characterRows;
  std::vector<LocationRow> locationRows;
  std::vector<ChartBar> characterChart;
  std::vector<ChartBar> locationChart;
  std::size_t scenes = 0;
  std::size_t characters = 0;
  std::size_t locations = 0;
};

struct StatisticsInputs {
  std::vector<StatisticsScene> scenes;
  std::vector<StatisticsEntity> characters;
  std::vector<StatisticsEntity> locations;
};

// From a document; nullptr when there is no document text, which leaves every figure but the
// numbers of scenes, characters and locations 0 or empty.
ScriptStatistics computeStatistics(const editor::Document* doc, const StatisticsInputs& entities);
// From stored document text; unreadable text is logged and counts as no blocks.
ScriptStatistics computeStatistics(std::optional<std::string_view> content, const StatisticsInputs& entities);

// The speaker a cue names: without one trailing parenthesised part, trimmed, upper case.
std::string speakerOfCue(std::string_view cue);

// The name itself up to `maxLength` characters (code points); longer, its first `maxLength` and "...".
std::string shortenChartLabel(std::string_view name, std::size_t maxLength);

// "65 min" reads "1h 5m"; below an hour "42 min".
std::string formatRuntime(std::size_t minutes);

// The figures as JSON (keys as the fields are named).
std::string statisticsToJson(const ScriptStatistics& stats);

}  // namespace penlore::interchange
