/*
 * Reads the stored document JSON and derives outlines, scenes, characters and locations from it,
 * and maps scenes to the notes marked inside them. The root's children are first flattened to a
 * list of typed texts, which one pass turns into entries while shared counters set their numbers
 * and order. The notes map walks the same JSON again and joins headings to scenes by position, so
 * both walks must count headings alike. Parse errors are logged and end in lists without entries.
 * The calculator class runs the calculation as a debounced task and hands the lists to a callback.
 */
#include "editor/entity_calculator.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include <simdjson.h>

#include "common/ids.h"
#include "common/log.h"
#include "common/unicode_text.h"
#include "common/utf8.h"

namespace penlore::editor {

namespace {

// The stored form is read with a DOM parser whose strings point into its own buffer, so the
// texts are not copied until they are needed.
namespace dom = simdjson::dom;

// Carries a simdjson error message out of parseRoot; both public functions that parse catch it as
// std::exception.
class ParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Gives an empty view for a missing key or a value that is not a string, so callers cannot tell
// these from an empty string. The view points into the parser's buffer and ends with the next
// parse.
std::string_view stringOf(dom::object node, std::string_view key) {
  std::string_view value;
  if (node[key].get(value) != simdjson::SUCCESS) return {};
  return value;
}

// Parses the content; the root node when there is one. Content encoded twice (a JSON string
// holding the document) is read as the document it holds.
std::optional<dom::object> parseRoot(dom::parser& parser, std::string_view content,
                                     std::string& secondPass) {
  dom::element top;
  auto error = parser.parse(content.data(), content.size(), true).get(top);
  if (error) throw ParseError(simdjson::error_message(error));
  std::string_view inner;
  if (top.get(inner) == simdjson::SUCCESS) {
    // The inner string lives in the buffer that the second parse reuses, so it is copied out
    // first. Only one extra level of encoding is undone.
    secondPass.assign(inner);
    error = parser.parse(secondPass).get(top);
    if (error) throw ParseError(simdjson::error_message(error));
  }
  dom::object object, root;
  // Valid JSON without a root object is no error: it gives nothing, and the callers go on as for a
  // document without nodes.
  if (top.get(object) != simdjson::SUCCESS) return std::nullopt;
  if (object["root"].get(root) != simdjson::SUCCESS) return std::nullopt;
  return root;
}

// The children of a node that are objects.
template <typename Fn>
bool forEachChild(dom::object node, Fn&& fn) {
  dom::array children;
  // False means there is no children array. An empty array still gives true, so appendNodeText
  // falls back to a node's own text only when the array is missing.
  if (node["children"].get(children) != simdjson::SUCCESS) return false;
  for (dom::element child : children) {
    dom::object object;
    if (child.get(object) == simdjson::SUCCESS) fn(object);
  }
  return true;
}

// The text of a node: its "text" and comment runs, in order, and a childless node's own text
// (a tab run); line breaks contribute nothing.
void appendNodeText(dom::object node, std::string& out) {
  std::string_view type = stringOf(node, "type");
  if (type == "text" || type == "inline-comment") {
    out += stringOf(node, "text");
    return;
  }
  if (forEachChild(node, [&](dom::object child) { appendNodeText(child, out); })) return;
  out += stringOf(node, "text");
}

// Whether a value counts as set, as a script test of it would see it.
bool truthy(dom::element value) {
  switch (value.type()) {
    case dom::element_type::NULL_VALUE: return false;
    case dom::element_type::BOOL: return value.get_bool().value();
    case dom::element_type::STRING: return !value.get_string().value().empty();
    case dom::element_type::INT64: return value.get_int64().value() != 0;
    case dom::element_type::UINT64: return value.get_uint64().value() != 0;
    case dom::element_type::DOUBLE: {
      double d = value.get_double().value();
      return d != 0 && !std::isnan(d);
    }
    // Arrays and objects count as set even when empty.
    default: return true;
  }
}

// Other is a script paragraph whose type is set but yields no entry, such as dialogue. Action
// yields no entry either, but supplies scene excerpts.
enum class ItemKind { Outline, Heading, Character, Action, Other };

struct Item {
  ItemKind kind;
  std::string text;
  std::int64_t level = 0;
};

bool isBlank(std::string_view text) { return common::trimText(text).empty(); }

// Makes items from the root's direct children only; text nested deeper is joined into the item of
// its top-level node.
std::vector<Item> flatten(dom::object root) {
  std::vector<Item> items;
  forEachChild(root, [&](dom::object node) {
    std::string text;
    appendNodeText(node, text);
    std::string_view type = stringOf(node, "type");
    dom::element scriptType;
    bool hasScriptType =
        node["scriptType"].get(scriptType) == simdjson::SUCCESS && truthy(scriptType);
    if (type == "outline") {
      std::int64_t level = 0;
      double number;
      // A fraction is cut off, so 2.7 becomes level 2. A missing or non-finite level stays 0, and
      // calculateEntities skips such outlines.
      if (node["outlineLevel"].get(number) == simdjson::SUCCESS && std::isfinite(number))
        level = static_cast<std::int64_t>(number);
      items.push_back({ItemKind::Outline, std::move(text), level});
    } else if (type == "script-paragraph" && hasScriptType) {
      // A set type that is not a string, such as the number 5, stays Other. Blank script
      // paragraphs are kept here, since a blank heading still ends the excerpt search of the scene
      // before it.
      ItemKind kind = ItemKind::Other;
      std::string_view t;
      if (scriptType.get(t) == simdjson::SUCCESS) {
        if (t == "heading") kind = ItemKind::Heading;
        else if (t == "character") kind = ItemKind::Character;
        else if (t == "action") kind = ItemKind::Action;
      }
      items.push_back({kind, std::move(text)});
    } else if (!isBlank(text)) {
      // Other nodes with text count as action, including script paragraphs without a type, so they
      // can become a scene's excerpt.
      items.push_back({ItemKind::Action, std::move(text)});
    }
  });
  return items;
}

// An ordered set of names.
class OrderedNames {
 public:
  // The set detects duplicates while the vector keeps the order of first appearance; a repeated
  // name changes nothing and returns false.
  bool add(const std::string& name) {
    if (!seen_.insert(name).second) return false;
    order_.push_back(name);
    return true;
  }
  const std::vector<std::string>& names() const { return order_; }

 private:
  std::unordered_set<std::string> seen_;
  std::vector<std::string> order_;
};

bool isHeadingWordLetter(char32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  if (c >= 0x400 && c <= 0x4FF) return true;  // Cyrillic
  // 0xD7 and 0xF7 are the multiplication and division signs, which sit among the accented Latin
  // letters.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return true;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return true;  // their lower-case forms
  return false;
}

bool isLineTerminator(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

// Length of a " - " separator (white space, a hyphen, white space) at text[i], or 0.
std::size_t separatorAt(std::string_view text, std::size_t i) {
  std::size_t p = i, next = i;
  std::size_t spaces = 0;
  // The argument resets next to p before decoding, and p follows only when the character was white
  // space, so the loop stops in front of the first other character.
  while (p < text.size() && common::isWhiteSpace(common::nextCodePoint(text, next = p))) {
    p = next;
    ++spaces;
  }
  if (spaces == 0 || p >= text.size() || text[p] != '-') return 0;
  ++p;
  std::size_t after = 0;
  while (p < text.size() && common::isWhiteSpace(common::nextCodePoint(text, next = p))) {
    p = next;
    ++after;
  }
  // The length is in bytes: " - " gives 3. Without white space on both sides there is no
  // separator, so "X-RAY" stays whole.
  return after ? p - i : 0;
}

std::size_t utf16Units(std::string_view text) { return common::utf16Length(text); }

// The first `units` UTF-16 code units of text, not splitting a character.
std::string_view prefixUnits(std::string_view text, std::size_t units) {
  std::size_t i = 0, count = 0;
  while (i < text.size()) {
    std::size_t next = i;
    char32_t c = common::nextCodePoint(text, next);
    // Characters from 0x10000 up take two units. With a limit of 3, such a character after two
    // single units is left out, and the result has 2.
    std::size_t width = c >= 0x10000 ? 2 : 1;
    if (count + width > units) break;
    count += width;
    i = next;
  }
  return text.substr(0, i);
}

std::string joinKey(std::int64_t number, std::string_view text) {
  std::string key = std::to_string(number);
  key += '-';
  key += text;
  return key;
}

}  // namespace

// The colour depends on the name alone, so the order of the table matters: moving an entry changes
// the colours of existing names. "A" hashes to 65, and 65 % 16 is 1, which gives "blue".
std::string entityColor(std::string_view name) {
  static const char* const kColors[] = {"red",    "blue",  "green", "yellow", "purple", "pink",
                                        "indigo", "cyan",  "orange", "teal",  "lime",   "amber",
                                        "violet", "rose",  "sky",   "emerald"};
  // Unsigned arithmetic lets the hash wrap at 32 bits without undefined behaviour.
  std::uint32_t hash = 0;
  for (char16_t unit : common::utf8ToUtf16(name)) hash = hash * 31u + unit;
  // The hash is read as a signed 32-bit number, then widened so that the absolute value of the
  // most negative one still fits.
  std::int64_t value = static_cast<std::int32_t>(hash);
  return kColors[std::llabs(value) % 16];
}

// The key joins number and title, as in "3-INT. BAR", so scenes with equal titles have different
// keys. Inserting a scene changes the keys of those after it.
std::string sceneId(std::string_view scriptId, std::int64_t number, std::string_view title) {
  return common::scopedRecordId("scene", scriptId, joinKey(number, title));
}
std::string outlineId(std::string_view scriptId, std::int64_t level, std::string_view title,
                      std::int64_t documentOrder) {
  // The document order keeps two outlines with the same level and title apart.
  std::string key = joinKey(level, title);
  key += '-';
  key += std::to_string(documentOrder);
  return common::scopedRecordId("outline", scriptId, key);
}
// Expects the name in upper case already, as cueName returns it; nothing is converted here.
std::string characterId(std::string_view scriptId, std::string_view upperName) {
  return common::scopedRecordId("char", scriptId, upperName);
}
std::string locationId(std::string_view scriptId, std::string_view location) {
  return common::scopedRecordId("loc", scriptId, location);
}
std::string propId(std::string_view scriptId, std::string_view name) {
  return common::scopedRecordId("prop", scriptId, name);
}

std::optional<std::string> headingLocation(std::string_view heading) {
  // First word: one or more letters, then an optional full stop.
  std::size_t i = 0, next = 0;
  std::size_t letters = 0;
  while (i < heading.size() && isHeadingWordLetter(common::nextCodePoint(heading, next = i))) {
    i = next;
    ++letters;
  }
  // A heading must open with a plain word: "INT HOUSE" and "INT. HOUSE" both pass, while
  // "INT./EXT. CAR" gives nothing because a slash follows the full stop instead of white space.
  if (letters == 0) return std::nullopt;
  if (i < heading.size() && heading[i] == '.') ++i;
  // White space (as much as there is), then the location.
  std::size_t spaceStart = i;
  while (i < heading.size() && common::isWhiteSpace(common::nextCodePoint(heading, next = i)))
    i = next;
  if (i == spaceStart || i >= heading.size()) return std::nullopt;
  std::size_t start = i;
  // The location is at least one character and as short as possible: it ends at the first
  // separator after it, or at the end of the text. It cannot cross a line terminator.
  next = start;
  if (isLineTerminator(common::nextCodePoint(heading, next))) return std::nullopt;
  // For "INT. HOUSE - DAY" start is 5 and p begins at 6; the separator is found at 10, so bytes 5
  // to 9 give HOUSE.
  std::size_t p = next;
  while (true) {
    if (p >= heading.size()) break;
    if (separatorAt(heading, p)) break;
    std::size_t after = p;
    if (isLineTerminator(common::nextCodePoint(heading, after))) return std::nullopt;
    p = after;
  }
  std::string_view location = common::trimText(heading.substr(start, p - start));
  if (location.empty()) return std::nullopt;
  return std::string(location);
}

std::string cueName(std::string_view cue) {
  std::string_view name = common::trimText(cue);
  // Remove trailing groups of optional white space, "(", one or more characters other than
  // ")", and ")". A group opens at the first "(" after the previous ")", so an inner "(" is
  // part of it: "JOHN ((V.O.)" is JOHN.
  while (!name.empty() && name.back() == ')') {
    std::size_t close = name.size() - 1;
    // Searching back from before the last ")" limits the group to the text after the previous one.
    // For "ANNA (V.O.) (CONT'D)" the first pass leaves "ANNA (V.O.)" and the second "ANNA". The
    // test for 0 stops close - 1 from wrapping when the name is just ")".
    std::size_t previous = close == 0 ? std::string_view::npos : name.rfind(')', close - 1);
    std::size_t from = previous == std::string_view::npos ? 0 : previous + 1;
    std::size_t open = name.find('(', from);
    // An unopened or empty group ends the loop and stays in the name, so "JOHN ()" is unchanged.
    if (open == std::string_view::npos || open + 1 >= close) break;
    name = common::trimTextEnd(name.substr(0, open));
  }
  // Upper case makes cues that differ only in case one character. A cue such as "(V.O.)" ends up
  // empty, and calculateEntities drops it.
  return common::toUpperCase(common::trimText(name));
}

EntityLists calculateEntities(std::string_view content, std::string_view scriptId) {
  using common::logInfo;
  EntityLists lists;
  std::string id(scriptId);
  logInfo("[Entity Calculator] Starting calculation for script: " + id);
  if (content.empty()) {
    logInfo("[Entity Calculator] Empty content, returning empty entities");
    return lists;
  }
  // Items own their texts, so nothing points into the parser's buffer after the try block.
  std::vector<Item> items;
  try {
    logInfo("[Entity Calculator] Parsing editor state structure");
    // One parser per thread keeps its buffers between calculations.
    thread_local dom::parser parser;
    std::string secondPass;
    if (auto root = parseRoot(parser, content, secondPass)) items = flatten(*root);
  } catch (const std::exception& e) {
    common::logError(std::string("[Entity Calculator] Error calculating entities: ") + e.what());
    return lists;
  }
  logInfo("[Entity Calculator] Found " + std::to_string(items.size()) + " nodes");

  std::int64_t sceneNumber = 1;
  // Outlines and scenes share this counter, so their documentOrder values interleave as in the
  // document, while sceneNumber counts scenes alone.
  std::int64_t order = 0;
  OrderedNames characters, locations;
  // Runs parallel to lists.scenes: entry s holds the names for scene s, so both must grow
  // together.
  std::vector<OrderedNames> sceneCharacters;

  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    std::string_view trimmed = common::trimText(item.text);
    if (item.kind == ItemKind::Outline) {
      // A skipped outline uses up no order number. One with a level is kept even when its text is
      // blank, as the blank test comes later.
      if (item.level == 0) continue;
      std::string_view title = trimmed;
      // At most one marker is removed: "## Act" becomes "Act", while a title with four hashes
      // stays as it is.
      for (std::string_view prefix : {"### ", "## ", "# "}) {
        if (title.substr(0, prefix.size()) == prefix) {
          title.remove_prefix(prefix.size());
          break;
        }
      }
      OutlineEntry entry;
      entry.id = outlineId(scriptId, item.level, title, order);
      entry.level = item.level;
      entry.title = std::string(title);
      entry.documentOrder = order++;
      lists.outlines.push_back(std::move(entry));
      continue;
    }
    // A blank heading gets no scene number; computeSceneNotesMap skips it in the same way.
    if (trimmed.empty()) continue;
    if (item.kind == ItemKind::Heading) {
      if (auto location = headingLocation(trimmed)) locations.add(*location);
      SceneEntry scene;
      // The excerpt is the first action with text before the next heading, cut to 100 UTF-16
      // units. Any heading ends the search, even a blank one.
      for (std::size_t k = i + 1; k < items.size(); ++k) {
        if (items[k].kind == ItemKind::Heading) break;
        if (items[k].kind == ItemKind::Action && !isBlank(items[k].text)) {
          scene.excerpt = std::string(prefixUnits(common::trimText(items[k].text), 100));
          break;
        }
      }
      // The id needs the number before the next line increments it, so that id and number agree.
      scene.id = sceneId(scriptId, sceneNumber, trimmed);
      scene.number = sceneNumber++;
      scene.title = std::string(trimmed);
      scene.documentOrder = order++;
      lists.scenes.push_back(std::move(scene));
      sceneCharacters.emplace_back();
    } else if (item.kind == ItemKind::Character) {
      std::string name = cueName(trimmed);
      std::size_t length = utf16Units(name);
      // Names of 50 or more UTF-16 units are dropped, as are empty ones.
      if (length >= 1 && length <= 49) {
        characters.add(name);
        // A cue before the first scene enters the script's character list but belongs to no scene.
        if (!sceneCharacters.empty()) sceneCharacters.back().add(name);
      }
    }
  }

  for (const std::string& name : characters.names())
    lists.characters.push_back({characterId(scriptId, name), name, entityColor(name), {}});
  // The map points into lists.characters, so it is built after that list is complete; a later
  // push_back could move the elements.
  std::unordered_map<std::string, const NamedEntity*> byName;
  for (const NamedEntity& c : lists.characters) byName.emplace(c.name, &c);
  for (std::size_t s = 0; s < lists.scenes.size(); ++s) {
    for (const std::string& name : sceneCharacters[s].names()) {
      // The lookup cannot miss, because a name is added to characters before it is added to a
      // scene.
      const NamedEntity& c = *byName.at(name);
      lists.scenes[s].characters.push_back({c.id, c.name, c.color});
    }
  }
  for (const std::string& name : locations.names())
    lists.locations.push_back({locationId(scriptId, name), name, entityColor(name), {}});

  logInfo("[Entity Calculator] Calculation complete. Found: {scenes: " +
          std::to_string(lists.scenes.size()) + ", outlines: " +
          std::to_string(lists.outlines.size()) + ", characters: " +
          std::to_string(lists.characters.size()) + ", locations: " +
          std::to_string(lists.locations.size()) + ", props: 0}");
  return lists;
}

namespace {

// The search continues below a comment node too, so nested comments are found; a commentId that is
// not a string is skipped.
void collectCommentIds(dom::object node, std::vector<std::string>& out) {
  std::string_view id;
  if (stringOf(node, "type") == "inline-comment" && node["commentId"].get(id) == simdjson::SUCCESS)
    out.emplace_back(id);
  forEachChild(node, [&](dom::object child) { collectCommentIds(child, out); });
}

}  // namespace

// Expects scenes calculated from the same content, because the nth heading with text is taken to
// be scenes[n].
std::map<std::string, std::vector<std::string>> computeSceneNotesMap(
    std::string_view content, const std::vector<NoteRef>& notes,
    const std::vector<SceneEntry>& scenes) {
  std::map<std::string, std::vector<std::string>> result;
  if (content.empty() || notes.empty() || scenes.empty()) return result;
  // Gives each scene an empty list up front, so scenes without notes appear in the result as well.
  for (const SceneEntry& scene : scenes) result[scene.id];
  std::map<std::string, std::string> sceneOfMark;
  try {
    thread_local dom::parser parser;
    std::string secondPass;
    auto root = parseRoot(parser, content, secondPass);
    long index = -1;
    std::vector<std::string> marks;
    if (root) {
      forEachChild(*root, [&](dom::object child) {
        if (stringOf(child, "type") == "script-paragraph" &&
            stringOf(child, "scriptType") == "heading") {
          std::string text;
          appendNodeText(child, text);
          // The index moves before the marks are collected, so a mark inside a heading belongs to
          // the scene it opens.
          if (!isBlank(text)) ++index;
        }
        // Skips nodes before the first scene, where the index is still -1, and headings beyond the
        // end of scenes.
        if (index < 0 || static_cast<std::size_t>(index) >= scenes.size()) return;
        marks.clear();
        collectCommentIds(child, marks);
        // A mark found in several scenes goes to the last one.
        for (const std::string& mark : marks) sceneOfMark[mark] = scenes[index].id;
      });
    }
  } catch (const std::exception& e) {
    common::logError(std::string("[Entity Calculator] Error computing scene-notes map: ") +
                     e.what());
    // After a parse error the scenes keep their empty lists.
    return result;
  }
  // Within a scene, note ids follow the order of notes; a note whose mark was not found is left
  // out.
  for (const NoteRef& note : notes) {
    auto it = sceneOfMark.find(note.inlineMarkId);
    if (it != sceneOfMark.end()) result[it->second].push_back(note.id);
  }
  return result;
}

EntityCalculator::EntityCalculator(common::Scheduler& scheduler)
    : debouncer_(scheduler, kDebounceMs) {
  common::logInfo("[Entity Calculator] Entity calculator initialized");
}

void EntityCalculator::queueEntityCalculation(std::string content, std::string scriptId,
                                              Done completion) {
  // The task takes over the content, id and callback, so it does not depend on the caller's
  // variables when it runs. It reaches the counter through this, so the calculator must still
  // exist then.
  debouncer_.schedule([this, content = std::move(content), scriptId = std::move(scriptId),
                       completion = std::move(completion)] {
    ++calculations_;
    EntityLists lists = calculateEntities(content, scriptId);
    // The callback may be empty. lists is local to the task, so a receiver that needs it later
    // must keep a copy.
    if (completion) completion(lists);
  });
}

}  // namespace penlore::editor
