#pragma once
// Where the scenes stand in a document. A scene is a scene heading whose text is not blank; the
// k-th scene is the k-th such heading from the top (blank heading paragraphs are skipped), which
// is how extraction numbers them. Also the display parts of a scene title and the editor's scene
// decorations (margin numbers, outline colours).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/document.h"
#include "editor/entity_calculator.h"

namespace penlore::editor {

// A screenplay element of type "heading" (blank or not).
bool isHeadingParagraph(const Block& block);
// A heading paragraph with text: the start of a scene.
bool isSceneHeading(const Block& block);
// Indices of the scene headings, in document order.
std::vector<std::size_t> sceneHeadingIndices(const Document& doc);

// The position in the scene list of the scene holding the block at `blockIndex`: the number of
// scene headings up to and including it, minus one; the first scene (0) when no heading stands
// at or above it. None when that position is not below `sceneCount`.
std::optional<std::size_t> activeScenePosition(const Document& doc, std::size_t blockIndex,
                                               std::size_t sceneCount);

// A scene title split for display (the stored title is unchanged): INT. KITCHEN - DAY
// (FLASHBACK) gives type INT, location KITCHEN, time DAY and metadata FLASHBACK.
struct SceneTitleParts {
  std::string location;
  std::optional<std::string> type;
  std::optional<std::string> time;
  std::optional<std::string> metadata;
  bool operator==(const SceneTitleParts&) const = default;
};
SceneTitleParts sceneTitleParts(std::string_view title);

// The editor's scene decorations: every heading paragraph's margin number (blank ones counted
// too), and each outline heading's bar colour (the colour of the outline entry with its level and
// title, "neutral" without one; a heading of a level other than 1 to 3 has no outline styling, so
// no colour either).
struct SceneDecorations {
  std::vector<std::pair<NodeKey, int>> headingNumbers;
  std::vector<std::pair<NodeKey, std::string>> outlineColors;
  bool operator==(const SceneDecorations&) const = default;
};
SceneDecorations sceneDecorations(const Document& doc, const std::vector<OutlineEntry>& outlines);
// The outline title a heading's text gives: trimmed, a leading "### ", "## " or "# " removed.
std::string outlineTitleOf(std::string_view text);

}  // namespace penlore::editor
