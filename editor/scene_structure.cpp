/*
 * Finds scenes by scanning the document's blocks from the top, takes scene titles apart, and pairs
 * block keys with margin numbers and outline colours. Nothing is kept between calls, so a position
 * or index holds only until the document changes. The title helpers share one view: each cuts its
 * piece off an end, or leaves the view as it was when it finds none.
 */
#include "editor/scene_structure.h"

#include "common/unicode_text.h"
#include "editor/scene_colors.h"

namespace penlore::editor {

namespace {

bool isWhiteSpaceAt(std::string_view text, std::size_t i) { return common::whiteSpaceLengthAt(text, i) > 0; }

// A capital that may start a scene type: A to Z, Ё, the Cyrillic capitals, and the Latin-1
// capitals À to Þ other than ×.
bool isTypeCapital(char32_t c) {
  return (c >= U'A' && c <= U'Z') || c == U'\u0401' || (c >= U'\u0410' && c <= U'\u042F') ||
         (c >= U'\u00C0' && c <= U'\u00DE' && c != U'\u00D7');
}

// Splits off a trailing "(...)" or "[...]": the inside, trimmed, and the text before it.
std::optional<std::string> cutMetadata(std::string_view& rest) {
  if (rest.empty()) return std::nullopt;
  char close = rest.back();
  char open = close == ')' ? '(' : close == ']' ? '[' : 0;
  if (!open) return std::nullopt;
  std::size_t at = rest.find_last_of(open, rest.size() - 1);
  if (at == std::string_view::npos) return std::nullopt;
  // The last character is the closing bracket, so `at` is at most size - 2 and the length cannot
  // wrap: "BAR (NIGHT)" has size 11 and `at` 4, giving 5.
  std::string_view inside = rest.substr(at + 1, rest.size() - at - 2);
  // Nested brackets are left alone: "BAR (A (B))" finds the inner "(" and gets "B)", so nothing is
  // cut.
  if (inside.find(close) != std::string_view::npos) return std::nullopt;
  rest = common::trimText(rest.substr(0, at));
  return std::string(common::trimText(inside));
}

// Splits off a trailing " - TIME" whose last part holds no hyphen.
std::optional<std::string> cutTime(std::string_view& rest) {
  std::size_t dash = rest.rfind('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 >= rest.size()) return std::nullopt;
  // White space is needed on both sides, which keeps "DRIVE-IN" whole. Only the last hyphen is
  // tried, so "BAR - MID-DAY" gives no time.
  if (!common::whiteSpaceLengthBefore(rest, dash) || !isWhiteSpaceAt(rest, dash + 1)) return std::nullopt;
  std::string_view time = common::trimText(rest.substr(dash + 1));
  if (time.empty()) return std::nullopt;
  std::size_t before = dash;
  while (std::size_t n = common::whiteSpaceLengthBefore(rest, before)) before -= n;
  rest = common::trimText(rest.substr(0, before));
  return std::string(time);
}

// Splits off a leading upper-case word (capitals, full stops, slashes) that is followed by full
// stops or white space. The longest such word wins, as a backtracking match would find it.
std::optional<std::string> cutType(std::string_view& rest) {
  std::size_t i = 0;
  if (rest.empty() || !isTypeCapital(common::nextCodePoint(rest, i))) return std::nullopt;
  std::vector<std::size_t> ends = {i};
  while (i < rest.size()) {
    std::size_t next = i;
    char32_t c = common::nextCodePoint(rest, next);
    if (!isTypeCapital(c) && c != U'.' && c != U'/') break;
    i = next;
    ends.push_back(i);
  }
  for (auto end = ends.rbegin(); end != ends.rend(); ++end) {
    std::size_t after = *end;
    while (after < rest.size()) {
      if (rest[after] == '.') ++after;
      else if (std::size_t n = common::whiteSpaceLengthAt(rest, after)) after += n;
      else break;
    }
    // In "INT.Kitchen" the ends 5 and 4 have no separator after them, but end 3 has the full stop,
    // so the type is INT and "Kitchen" is left.
    if (after == *end) continue;
    std::string_view word = rest.substr(0, *end);
    // In "INT. BAR" the longest word is "INT." with its stop, which is dropped here.
    if (!word.empty() && word.back() == '.') word.remove_suffix(1);
    rest = rest.substr(after);
    return common::toUpperCase(word);
  }
  return std::nullopt;
}

}  // namespace

bool isHeadingParagraph(const Block& block) {
  return block.kind == BlockKind::ScriptParagraph && block.scriptType && *block.scriptType == "heading";
}

bool isSceneHeading(const Block& block) {
  return isHeadingParagraph(block) && !common::trimText(block.text()).empty();
}

std::vector<std::size_t> sceneHeadingIndices(const Document& doc) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < doc.size(); ++i) {
    if (isSceneHeading(doc.block(i))) out.push_back(i);
  }
  return out;
}

std::optional<std::size_t> activeScenePosition(const Document& doc, std::size_t blockIndex,
                                               std::size_t sceneCount) {
  std::size_t count = 0;
  for (std::size_t i = 0; i <= blockIndex && i < doc.size(); ++i) {
    if (isSceneHeading(doc.block(i))) ++count;
  }
  std::size_t position = count == 0 ? 0 : count - 1;
  // With a count of 0 even the fallback position 0 gives none.
  if (position >= sceneCount) return std::nullopt;
  return position;
}

SceneTitleParts sceneTitleParts(std::string_view title) {
  SceneTitleParts parts;
  std::string_view rest = common::trimText(title);
  // The order matters: with the brackets still there, the time of "BAR - DAY (LATER)" would be
  // "DAY (LATER)".
  parts.metadata = cutMetadata(rest);
  parts.time = cutTime(rest);
  parts.type = cutType(rest);
  parts.location = std::string(common::trimText(rest));
  return parts;
}

std::string outlineTitleOf(std::string_view text) {
  std::string_view title = common::trimText(text);
  // At most one prefix goes. The text is already trimmed, so a bare "#" has no space after it and
  // stays.
  for (std::string_view prefix : {"### ", "## ", "# "}) {
    if (title.starts_with(prefix)) {
      title.remove_prefix(prefix.size());
      break;
    }
  }
  return std::string(title);
}

SceneDecorations sceneDecorations(const Document& doc, const std::vector<OutlineEntry>& outlines) {
  SceneDecorations out;
  int number = 0;
  for (const BlockPtr& block : doc.blocks()) {
    if (isHeadingParagraph(*block)) {
      // Blank headings take a number here but no scene position, so number 3 need not be the scene
      // at position 2.
      out.headingNumbers.emplace_back(block->key, ++number);
    } else if (block->kind == BlockKind::Outline && block->hasOutlineLevel && block->outlineLevel >= 1 &&
               block->outlineLevel <= 3) {
      std::string color = "neutral";
      const std::string title = outlineTitleOf(block->text());
      for (const OutlineEntry& entry : outlines) {
        // The first entry with this level and title decides, even when its colour is missing or
        // unknown: the search stops and "neutral" stands.
        if (entry.level != block->outlineLevel || entry.title != title) continue;
        if (entry.color && isSceneColorName(*entry.color)) color = *entry.color;
        break;
      }
      out.outlineColors.emplace_back(block->key, std::move(color));
    }
  }
  return out;
}

}  // namespace penlore::editor
