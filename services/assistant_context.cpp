#include "services/assistant_context.h"

#include <algorithm>

#include "common/log.h"
#include "common/unicode_text.h"
#include "common/utf8.h"
#include "services/tagged_text.h"

namespace penlore::services {

namespace {

std::string join(std::vector<std::string>::const_iterator first, std::vector<std::string>::const_iterator last) {
  std::string out;
  for (auto it = first; it != last; ++it) {
    if (it != first) out += '\n';
    out += *it;
  }
  return out;
}

}  // namespace

std::size_t textLength(std::string_view text) { return common::utf16Length(text); }

std::string generationContext(std::string_view tagged, std::size_t limit) {
  if (textLength(tagged) <= limit) return std::string(tagged);
  const std::vector<std::string> scenes = splitIntoScenes(tagged);
  std::size_t total = 0;
  std::size_t first = scenes.size();
  while (first > 0) {
    const std::size_t length = textLength(scenes[first - 1]) + (first == scenes.size() ? 0 : 1);
    if (total + length > limit) break;
    total += length;
    --first;
  }
  std::string kept = join(scenes.begin() + static_cast<std::ptrdiff_t>(first), scenes.end());
  return std::string(kEarlierTruncated) + "\n" + kept;
}

std::string neighbourContext(const std::vector<std::string>& scenes, std::size_t limit) {
  std::string whole = join(scenes.begin(), scenes.end());
  if (textLength(whole) <= limit) return whole;
  std::size_t total = 0;
  std::size_t count = 0;
  while (count < scenes.size()) {
    const std::size_t length = textLength(scenes[count]) + (count ? 1 : 0);
    if (total + length > limit) break;
    total += length;
    ++count;
  }
  if (count == 0) {
    const std::string& firstScene = scenes.front();
    return firstScene.substr(0, common::utf8OffsetOfUtf16(firstScene, limit)) + "\n" + kTruncated;
  }
  return join(scenes.begin(), scenes.begin() + static_cast<std::ptrdiff_t>(count)) + "\n" + kMoreScenesTruncated;
}

std::optional<RegenerationContext> regenerationContext(std::string_view tagged, std::size_t index,
                                                       std::string_view sceneTitle) {
  const std::vector<std::string> scenes = splitIntoScenes(tagged);
  if (index >= scenes.size()) {
    common::logError("[AI Context] Invalid scene index: " + std::to_string(index) + " of " +
                     std::to_string(scenes.size()));
    return std::nullopt;
  }
  RegenerationContext context;
  const std::string& target = scenes[index];
  std::string_view firstLine = std::string_view(target).substr(0, target.find('\n'));
  firstLine.remove_prefix(std::string_view("[HEADING]").size());
  context.headingText = std::string(common::trimText(firstLine));
  if (context.headingText.empty()) context.headingText = std::string(sceneTitle);

  const std::size_t previousFirst = index >= kPreviousContextScenes ? index - kPreviousContextScenes : 0;
  std::vector<std::string> previous(scenes.begin() + static_cast<std::ptrdiff_t>(previousFirst),
                                    scenes.begin() + static_cast<std::ptrdiff_t>(index));
  std::vector<std::string> next(scenes.begin() + static_cast<std::ptrdiff_t>(index + 1),
                                scenes.begin() + static_cast<std::ptrdiff_t>(
                                                     std::min(scenes.size(), index + 1 + kNextContextScenes)));
  if (!previous.empty()) context.previous = neighbourContext(previous);
  if (!next.empty()) context.next = neighbourContext(next);
  return context;
}

}  // namespace penlore::services
