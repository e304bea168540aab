#pragma once
// What the writing assistant sends about the open script: its tagged text cut to the limits the
// model is given (the last whole scenes for a continuation, the neighbouring scenes for a
// rewrite). Lengths count UTF-16 code units, as the characters a writer sees.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace penlore::services {

inline constexpr std::size_t kGenerationContextLimit = 12000;
inline constexpr std::size_t kNeighbourContextLimit = 6000;
inline constexpr std::size_t kPreviousContextScenes = 2;
inline constexpr std::size_t kNextContextScenes = 1;
inline constexpr const char* kEarlierTruncated = "[... earlier content truncated]";
inline constexpr const char* kMoreScenesTruncated = "[... more scenes truncated]";
inline constexpr const char* kTruncated = "[... truncated]";

std::size_t textLength(std::string_view text);

// The script as sent with a continuation request: whole when within the limit, else the longest
// run of whole scenes from the end that fits, after the line "[... earlier content truncated]".
std::string generationContext(std::string_view tagged, std::size_t limit = kGenerationContextLimit);

// Scenes joined by line feeds, cut to the limit: whole scenes from the start while they fit, then
// "[... more scenes truncated]"; when not even the first fits, its first `limit` characters and
// "[... truncated]".
std::string neighbourContext(const std::vector<std::string>& scenes, std::size_t limit = kNeighbourContextLimit);

struct RegenerationContext {
  std::string headingText;  // the target scene's heading, or the scene's title when it is blank
  std::string previous;     // up to two scenes before the target
  std::string next;         // up to one scene after
};
// The context around scene `index` of the tagged text; none (logged) when there is no such scene.
std::optional<RegenerationContext> regenerationContext(std::string_view tagged, std::size_t index,
                                                       std::string_view sceneTitle);

}  // namespace penlore::services
