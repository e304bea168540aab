/*
 * Turns plain screenplay text into a document tree in two passes. First classify walks the lines
 * and sorts them into elements by their own form and, for character cues, by the line that
 * follows, cutting off the marks that force a kind. Then each element becomes one block, and
 * appendRuns splits its text at the emphasis markers into formatted runs. The markers are
 * therefore still present while lines are sorted, which is why several line tests strip them
 * first. The helpers share no state and mostly return views into the caller's text.
 */
#include "editor/text_to_document.h"

#include <optional>
#include <vector>

#include "common/unicode_text.h"
#include "common/utf8.h"
#include "editor/nodes.h"
#include "editor/stored_form.h"

namespace penlore::editor {

namespace {

using common::splitLines;
using common::trimText;

enum class Kind { Heading, Action, Character, Dialogue, Parenthetical, Transition, Centred };

// The text is an owned copy: forcing marks such as "@" are already gone, but emphasis markers stay
// in for appendRuns.
struct Element {
  Kind kind;
  std::string text;
};

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}
// The size check must come first, because the subtraction would wrap round for a string shorter
// than the suffix.
bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}
// Length as the interface counts it: UTF-16 code units.
std::size_t length(std::string_view s) { return common::utf16Length(s); }

// Hands back in next the index after the code point at i, so the caller can step over white space
// of more than one byte. i must be inside s.
bool isEmphasisOrSpace(std::string_view s, std::size_t i, std::size_t& next) {
  next = i;
  char32_t c = common::nextCodePoint(s, next);
  return c == '*' || c == '_' || common::isWhiteSpace(c);
}

// Removes every run of "*", "_" and white space at both ends.
std::string_view stripEmphasis(std::string_view line) {
  std::size_t start = 0, next = 0;
  while (start < line.size() && isEmphasisOrSpace(line, start, next)) start = next;
  line = line.substr(start);
  // From the end: markers are ASCII, white space is handled by the trim rules.
  while (true) {
    // Markers and spaces can alternate, so one pass is not enough: "CUT TO:** _" first loses "_",
    // then the space and "**", and the loop ends when a pass removes nothing.
    std::string_view trimmed = common::trimTextEnd(line);
    std::size_t end = trimmed.size();
    while (end > 0 && (trimmed[end - 1] == '*' || trimmed[end - 1] == '_')) --end;
    if (end == line.size()) break;
    line = line.substr(0, end);
  }
  return line;
}

// Text without cased letters, such as "1234", passes too, so callers add their own conditions.
bool isUpper(std::string_view s) { return common::toUpperCase(s) == s; }

bool isSceneHeadingLine(std::string_view line) {
  std::string_view trimmed = trimText(line);
  if (startsWith(trimmed, ".") && length(trimmed) > 1) return true;
  std::string upper = common::toUpperCase(stripEmphasis(line));
  // The longer prefixes are needed because a full stop or white space must follow: in "INT/EXT
  // CAR" the prefix "INT" meets "/" and fails, while "INT/EXT" meets the space and matches.
  // "INTERIOR" fails because "E" follows, and a bare "INT" because nothing does.
  for (std::string_view prefix : {"INT./EXT", "INT/EXT", "I/E", "INT", "EXT", "EST"}) {
    if (!startsWith(upper, prefix)) continue;
    std::size_t i = prefix.size();
    if (i >= upper.size()) continue;
    if (upper[i] == '.') return true;
    std::size_t probe = i;
    if (common::isWhiteSpace(common::nextCodePoint(upper, probe))) return true;
  }
  return false;
}

bool isTransitionLine(std::string_view line) {
  std::string_view trimmed = trimText(line);
  if (startsWith(trimmed, ">") && length(trimmed) > 1) return true;
  std::string_view stripped = stripEmphasis(line);
  // The length check keeps a bare "TO:" from counting as a transition.
  return isUpper(stripped) && endsWith(stripped, "TO:") && length(stripped) > 3;
}

bool isCentredLine(std::string_view line) {
  std::string_view trimmed = trimText(line);
  return startsWith(trimmed, ">") && endsWith(trimmed, "<") && length(trimmed) > 2;
}

bool isParentheticalLine(std::string_view line) {
  std::string_view trimmed = trimText(line);
  return startsWith(trimmed, "(") && endsWith(trimmed, ")");
}

// Removes one trailing extension in parentheses made of A-Z, full stops and white space.
std::string_view withoutExtension(std::string_view s) {
  // For "ANNA (V.O.)" the inside is "V.O." and the result is "ANNA ", with the space left for the
  // caller to trim. In "ANNA (CONT'D)" the apostrophe is not allowed, so the whole string comes
  // back unchanged.
  std::string_view t = common::trimTextEnd(s);
  if (!endsWith(t, ")")) return s;
  std::size_t open = t.rfind('(');
  if (open == std::string_view::npos || open + 2 > t.size() - 1 + 1) return s;
  std::string_view inner = t.substr(open + 1, t.size() - open - 2);
  if (inner.empty()) return s;
  for (std::size_t i = 0; i < inner.size();) {
    char ch = inner[i];
    if ((ch >= 'A' && ch <= 'Z') || ch == '.') {
      ++i;
      continue;
    }
    std::size_t next = i;
    if (!common::isWhiteSpace(common::nextCodePoint(inner, next))) return s;
    i = next;
  }
  return t.substr(0, open);
}

// next is the following line, or null at the end of the text. A leading "@" forces a cue whatever
// follows; the other cues depend on next.
bool isCharacterLine(std::string_view line, const std::string_view* next) {
  std::string_view trimmed = trimText(line);
  if (startsWith(trimmed, "@")) return length(trimmed) > 1;
  if (endsWith(trimmed, ".")) return false;
  std::string_view rest = trimText(withoutExtension(stripEmphasis(line)));
  if (rest.empty() || !isUpper(rest) || rest.find(':') != std::string_view::npos) return false;
  if (isSceneHeadingLine(line)) return false;
  // A cue needs speech directly below it, so capitals before a blank line, before a scene heading
  // or at the end of the text are left as action.
  return next && !trimText(*next).empty() && !isSceneHeadingLine(*next);
}

// "Title:", "Draft date:": letters and spaces, then a colon.
bool isTitleKeyLine(std::string_view trimmed) {
  std::size_t i = 0;
  bool letter = false;
  while (i < trimmed.size()) {
    char ch = trimmed[i];
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) {
      letter = true;
      ++i;
      continue;
    }
    std::size_t next = i;
    if (common::isWhiteSpace(common::nextCodePoint(trimmed, next))) {
      i = next;
      continue;
    }
    break;
  }
  // The loop stops at the first character that is neither a letter nor white space, so "Draft
  // date: May" passes while "Scene 2:" stops at the digit and fails.
  return letter && i < trimmed.size() && trimmed[i] == ':';
}

std::string cleanHeading(std::string_view line) {
  std::string_view t = trimText(line);
  if (startsWith(t, ".")) t = trimText(t.substr(1));
  return std::string(t);
}
std::string cleanCharacter(std::string_view line) {
  std::string_view t = trimText(line);
  if (startsWith(t, "@")) t = t.substr(1);
  return std::string(t);
}
std::string cleanTransition(std::string_view line) {
  std::string_view t = trimText(line);
  if (startsWith(t, ">")) t = t.substr(1);
  return std::string(t);
}
std::string cleanCentred(std::string_view line) {
  std::string_view t = trimText(line);
  if (startsWith(t, ">")) t = t.substr(1);
  if (endsWith(t, "<")) t = t.substr(0, t.size() - 1);
  return std::string(trimText(t));
}

// Each path through the loop must move i forward. The two inner loops stop on a line without
// consuming it, so the outer loop then sorts that line afresh.
std::vector<Element> classify(std::string_view text) {
  std::vector<std::string_view> lines = splitLines(text);
  std::vector<Element> elements;
  std::size_t i = 0;
  auto nextOf = [&](std::size_t k) -> const std::string_view* {
    return k + 1 < lines.size() ? &lines[k + 1] : nullptr;
  };
  while (i < lines.size()) {
    std::string_view line = lines[i];
    std::string_view trimmed = trimText(line);
    if (trimmed.empty()) {
      ++i;
      continue;
    }
    // The limit of 20 lines applies to the key line alone; the values below it may run past it.
    // They end at a blank line, the next key or a scene heading.
    if (i < 20 && isTitleKeyLine(trimmed)) {
      elements.push_back({Kind::Action, std::string(trimmed)});
      ++i;
      while (i < lines.size()) {
        std::string_view more = trimText(lines[i]);
        if (more.empty() || isTitleKeyLine(more) || isSceneHeadingLine(lines[i])) break;
        elements.push_back({Kind::Action, std::string(more)});
        ++i;
      }
      continue;
    }
    if (line.find("[[") != std::string_view::npos || line.find("/*") != std::string_view::npos) {
      ++i;
      continue;
    }
    // The order of these tests matters: ">THE END<" also passes isTransitionLine, so the centred
    // test has to come before it.
    if (isSceneHeadingLine(line)) {
      elements.push_back({Kind::Heading, cleanHeading(line)});
    } else if (isCentredLine(line)) {
      elements.push_back({Kind::Centred, cleanCentred(line)});
    } else if (isTransitionLine(line)) {
      elements.push_back({Kind::Transition, cleanTransition(line)});
    } else if (isCharacterLine(line, nextOf(i))) {
      elements.push_back({Kind::Character, cleanCharacter(line)});
      ++i;
      while (i < lines.size()) {
        std::string_view speech = lines[i];
        std::string_view t = trimText(speech);
        // A line that is itself a cue starts a new speech without a blank line between. As for any
        // cue without "@", capitals count here just when another line of text follows.
        if (t.empty() || isSceneHeadingLine(speech) || isCharacterLine(speech, nextOf(i))) break;
        elements.push_back(
            {isParentheticalLine(speech) ? Kind::Parenthetical : Kind::Dialogue, std::string(t)});
        ++i;
      }
      continue;
    } else {
      elements.push_back({Kind::Action, std::string(trimmed)});
    }
    ++i;
  }
  return elements;
}

ElementType elementTypeOf(Kind kind) {
  switch (kind) {
    case Kind::Heading: return ElementType::Heading;
    case Kind::Character: return ElementType::Character;
    case Kind::Dialogue: return ElementType::Dialogue;
    case Kind::Parenthetical: return ElementType::Parenthetical;
    case Kind::Transition: return ElementType::Transition;
    // Centred lines have no element type of their own and become action, like Kind::Action itself.
    default: return ElementType::Action;
  }
}

// Offsets are in bytes and relative to the text given to firstEmphasis, which appendRuns shortens
// after each match.
struct Emphasis {
  std::size_t start = 0;        // where the opening marker starts
  std::size_t innerStart = 0;   // inside of the markers
  std::size_t innerLength = 0;
  std::size_t end = 0;          // just past the closing marker
  std::int64_t bits = 0;
};

// The pattern `marker` + one or more characters other than `stop` + `marker`, at `pos`.
std::optional<Emphasis> matchAt(std::string_view text, std::size_t pos, std::string_view marker,
                                char stop, std::int64_t bits) {
  if (text.substr(pos, marker.size()) != marker) return std::nullopt;
  std::size_t inner = pos + marker.size();
  std::size_t close = text.find(stop, inner);
  // The first stop character has to begin the closing marker, and an empty inside is refused. In
  // "**a*b**" the "**" at 0 fails since a single "*" follows "a"; the match found is the italic
  // "a" from 1, leaving "*" and "b**" as plain text.
  if (close == std::string_view::npos || close == inner) return std::nullopt;
  if (text.substr(close, marker.size()) != marker) return std::nullopt;
  return Emphasis{pos, inner, close - inner, close + marker.size(), bits};
}

std::optional<Emphasis> firstEmphasis(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] == '*') {
      // At most one of the three can match at a position: a shorter marker inside a longer one
      // finds its stop character at once and fails on the empty inside.
      if (auto m = matchAt(text, pos, "***", '*', format_bits::kBold | format_bits::kItalic))
        return m;
      if (auto m = matchAt(text, pos, "**", '*', format_bits::kBold)) return m;
      if (auto m = matchAt(text, pos, "*", '*', format_bits::kItalic)) return m;
    } else if (text[pos] == '_') {
      if (auto m = matchAt(text, pos, "_", '_', format_bits::kUnderline)) return m;
    }
  }
  return std::nullopt;
}

// The inside of a marker pair never holds its own marker, so nesting is at most three deep;
// the text after a match is handled by the loop.
void appendRuns(std::vector<InlineNode>& runs, std::string_view text, std::int64_t format) {
  while (!text.empty()) {
    std::optional<Emphasis> m = firstEmphasis(text);
    if (!m) {
      runs.push_back(makeTextRun(text, format));
      return;
    }
    if (m->start > 0) runs.push_back(makeTextRun(text.substr(0, m->start), format));
    // Formats add up on the way in: "a **b _c_** d" gives "a " plain, "b " bold, "c" bold and
    // underlined, " d" plain.
    appendRuns(runs, text.substr(m->innerStart, m->innerLength), format | m->bits);
    text = text.substr(m->end);
  }
}

}  // namespace

Document textToDocumentTree(std::string_view text) {
  Document doc;
  doc.root.direction = std::nullopt;
  for (const Element& element : classify(text)) {
    Block block = makeScriptParagraph(elementTypeOf(element.kind));
    block.element.direction = std::nullopt;
    // The runs must be the block's only children. A text that is empty after cleaning, as from ">
    // <", adds none and leaves an empty block.
    block.children.clear();
    appendRuns(block.children, element.text, 0);
    doc.appendBlock(std::move(block));
  }
  return doc;
}

std::string textToDocument(std::string_view text) {
  return writeStoredDocument(textToDocumentTree(text));
}

}  // namespace penlore::editor
