/*
 * Converts between screenplay elements and lines of "[TAG] content", in both directions. Going
 * out, a document or a list of elements becomes tagged lines joined by line feeds, and such a text
 * can be cut into scenes at its heading lines. Coming back, an answer is split into lines, each
 * line is read as a tag with content or joined to the element before it, and the resulting order
 * of elements is then checked. The tag table serves both directions, and the functions keep no
 * state between calls.
 */
#include "services/tagged_text.h"

#include "common/log.h"
#include "common/unicode_text.h"
#include "editor/document.h"
#include "editor/nodes.h"
#include "editor/stored_form.h"

namespace penlore::services {

namespace {

using editor::ElementType;

struct TagEntry {
  std::string_view tag;
  ElementType type;
};

// Two tags share the Parenthetical type, so reading accepts either, while a search by type stops
// at the first entry that matches.
constexpr TagEntry kTags[] = {
    {"HEADING", ElementType::Heading},     {"SUBHEADING", ElementType::Subheading},
    {"ACTION", ElementType::Action},       {"CHARACTER", ElementType::Character},
    {"DIALOGUE", ElementType::Dialogue},   {"PAREN", ElementType::Parenthetical},
    {"PARENTHETICAL", ElementType::Parenthetical}, {"TRANSITION", ElementType::Transition},
};

// The views point into the caller's text and are valid only as long as it lives. A carriage return
// before the line feed is cut off, so CRLF text gives the same lines as LF text.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // With <= rather than <, a text ending in a line feed yields a last empty line: "a\n" gives "a"
  // and "", and the empty text gives one empty line.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool isBlank(std::string_view text) { return common::trimText(text).empty(); }

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

// A line of the form "[TAG] rest" (the tag capital letters A to Z only): the tag and the rest.
struct TaggedLine {
  std::string_view tag;
  std::string_view rest;
};
std::optional<TaggedLine> readTaggedLine(std::string_view trimmed) {
  // Three characters are the shortest possible tag, as in "[A]".
  if (trimmed.size() < 3 || trimmed.front() != '[') return std::nullopt;
  std::size_t i = 1;
  while (i < trimmed.size() && trimmed[i] >= 'A' && trimmed[i] <= 'Z') ++i;
  // Refuses "[]" (no letter), "[ABC" (text ends before the bracket) and "[Ab]" (stopped at a
  // character that is no capital).
  if (i == 1 || i >= trimmed.size() || trimmed[i] != ']') return std::nullopt;
  return TaggedLine{trimmed.substr(1, i - 1), common::trimText(trimmed.substr(i + 1))};
}

}  // namespace

std::string_view tagOfElementType(ElementType type) {
  // Fixes the written form to PAREN, whatever the order of the two table entries.
  if (type == ElementType::Parenthetical) return "PAREN";
  for (const auto& entry : kTags)
    if (entry.type == type) return entry.tag;
  return "ACTION";
}

std::optional<ElementType> elementTypeOfTag(std::string_view tag) {
  for (const auto& entry : kTags)
    if (entry.tag == tag) return entry.type;
  return std::nullopt;
}

std::string documentToTaggedText(const editor::Document& doc) {
  std::vector<std::string> lines;
  for (const auto& block : doc.blocks()) {
    if (!editor::isScriptParagraph(*block)) continue;
    const std::string text = block->text();
    if (isBlank(text)) continue;
    const ElementType type = editor::readerElementType(*block).value_or(ElementType::Action);
    lines.push_back("[" + std::string(tagOfElementType(type)) + "] " + text);
  }
  return joinLines(lines);
}

std::string storedContentToTaggedText(std::string_view content) {
  auto doc = editor::readStoredDocument(content);
  if (!doc.ok()) {
    common::logError("[AI Context] Failed to parse script content: " + doc.errorMessage());
    return {};
  }
  return documentToTaggedText(doc.value());
}

std::string elementsToTaggedText(const std::vector<GeneratedElement>& elements) {
  std::vector<std::string> lines;
  for (const auto& element : elements)
    lines.push_back("[" + std::string(tagOfElementType(element.type)) + "] " + element.content);
  return joinLines(lines);
}

std::vector<std::string> splitIntoScenes(std::string_view tagged) {
  std::vector<std::string> scenes;
  std::vector<std::string> current;
  bool inScene = false;
  for (std::string_view line : splitLines(tagged)) {
    // rfind with position 0 can match only at the start of the line, so it is a prefix test that
    // does not search the rest. An indented "[HEADING]" opens no scene.
    if (line.rfind("[HEADING]", 0) == 0) {
      // A scene is stored when the next heading arrives; the last one has no heading after it and
      // is stored after the loop.
      if (inScene) scenes.push_back(joinLines(current));
      current.clear();
      inScene = true;
    }
    if (inScene) current.emplace_back(line);
  }
  if (inScene) scenes.push_back(joinLines(current));
  return scenes;
}

// Works in two passes: the first builds the elements from the lines, the second looks at
// neighbouring elements and records issues without changing any element.
ParsedAnswer parseTaggedAnswer(std::string_view answer) {
  ParsedAnswer parsed;
  for (std::string_view raw : splitLines(answer)) {
    std::string_view line = common::trimText(raw);
    if (line.empty()) continue;
    if (auto tagged = readTaggedLine(line)) {
      if (auto type = elementTypeOfTag(tagged->tag)) {
        if (!tagged->rest.empty()) parsed.elements.push_back({*type, std::string(tagged->rest)});
        continue;
      }
      // An unknown tag falls through to the joining below with its brackets: "[ACTION] He runs"
      // followed by "[SFX] Boom" becomes one action, "He runs [SFX] Boom".
      common::logWarning("[Parser] Unknown tag: " + std::string(tagged->tag));
    }
    // Text before the first element has nothing to join and is dropped, such as an introductory
    // sentence by the model.
    if (parsed.elements.empty()) continue;
    std::string& content = parsed.elements.back().content;
    content += ' ';
    content += line;
  }

  if (parsed.elements.empty()) parsed.issues.push_back("No valid tagged lines found");
  for (std::size_t i = 0; i < parsed.elements.size(); ++i) {
    const ElementType type = parsed.elements[i].type;
    // Only the element directly before counts. CHARACTER, PAREN, DIALOGUE passes, but a second
    // DIALOGUE straight after the first is reported.
    const bool afterCharacter = i > 0 && parsed.elements[i - 1].type == ElementType::Character;
    const bool afterParenthetical = i > 0 && parsed.elements[i - 1].type == ElementType::Parenthetical;
    // Counts the parsed elements from 1, not the lines of the answer; dropped and joined lines are
    // not in the number.
    const std::string line = std::to_string(i + 1);
    if (type == ElementType::Dialogue && !afterCharacter && !afterParenthetical)
      parsed.issues.push_back("Line " + line + ": DIALOGUE without preceding CHARACTER");
    if (type == ElementType::Parenthetical && !afterCharacter)
      parsed.issues.push_back("Line " + line + ": PAREN without preceding CHARACTER");
  }
  if (!parsed.issues.empty()) {
    std::string joined;
    for (const auto& issue : parsed.issues) joined += (joined.empty() ? "" : "; ") + issue;
    common::logWarning("[AI] Validation issues: " + joined);
  }
  return parsed;
}

}  // namespace penlore::services
