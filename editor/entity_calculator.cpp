#include "editor/entity_calculator.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <unordered_set>

#include "common/ids.h"
#include "common/log.h"
#include "common/unicode_text.h"
#include "common/utf8.h"

namespace penlore::editor {

namespace {

// ---------------------------------------------------------------------------------------------
// A reader for the parts of the stored form the calculation needs. It checks the whole text as
// JSON but keeps only node objects (type, scriptType, outlineLevel, text, commentId, children),
// which makes it several times faster than building a full JSON tree of a long script.

struct SourceNode {
  std::string type;
  std::optional<std::string> scriptType;  // set when the key holds a non-empty string
  bool otherScriptType = false;           // the key holds another truthy value
  std::optional<double> outlineLevel;
  std::optional<std::string> text;
  std::optional<std::string> commentId;
  bool hasChildren = false;
  std::vector<SourceNode> children;
};

struct SourceDocument {
  bool hasRoot = false;
  SourceNode root;
};

class ParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  SourceDocument readDocument() {
    SourceDocument doc;
    skipSpace();
    if (peek() == '"') {
      // Content encoded twice: the document is the text of a JSON string.
      std::string inner = readString();
      finish();
      Reader again(inner);
      return again.readDocument();
    }
    if (peek() == '{') {
      readObject(0, [&](std::string_view key) {
        if (key == "root" && peek() == '{') {
          doc.root = SourceNode{};
          readNode(doc.root, 1);
          doc.hasRoot = true;
          return true;
        }
        return false;
      });
    } else {
      skipValue(0);
    }
    finish();
    return doc;
  }

 private:
  static constexpr int kMaxDepth = 256;

  [[noreturn]] void fail(const char* what) {
    throw ParseError(std::string(what) + " at position " + std::to_string(pos_));
  }
  char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  void skipSpace() {
    while (pos_ < s_.size() &&
           (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t'))
      ++pos_;
  }
  void expect(char c) {
    skipSpace();
    if (peek() != c) fail("unexpected character");
    ++pos_;
  }
  void finish() {
    skipSpace();
    if (pos_ != s_.size()) fail("unexpected text after the document");
  }

  // Reads an object; for each key, `onKey` either reads the value itself (returning true) or
  // leaves it to be skipped.
  template <typename OnKey>
  void readObject(int depth, OnKey&& onKey) {
    if (depth > kMaxDepth) fail("nesting too deep");
    expect('{');
    skipSpace();
    if (peek() == '}') {
      ++pos_;
      return;
    }
    while (true) {
      skipSpace();
      if (peek() != '"') fail("expected a key");
      std::string key = readString();
      expect(':');
      skipSpace();
      if (!onKey(key)) skipValue(depth + 1);
      skipSpace();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == '}') {
        ++pos_;
        return;
      }
      fail("expected , or }");
    }
  }

  void readNode(SourceNode& node, int depth) {
    readObject(depth, [&](std::string_view key) {
      char c = peek();
      if (key == "type" && c == '"') {
        node.type = readString();
      } else if (key == "scriptType") {
        node.scriptType.reset();
        node.otherScriptType = false;
        if (c == '"') {
          std::string value = readString();
          if (!value.empty()) node.scriptType = std::move(value);
        } else {
          std::size_t start = pos_;
          skipValue(depth + 1);
          std::string_view raw = s_.substr(start, pos_ - start);
          node.otherScriptType = !(raw == "null" || raw == "false" || raw == "0");
        }
      } else if (key == "outlineLevel") {
        node.outlineLevel.reset();
        if (c == '-' || (c >= '0' && c <= '9'))
          node.outlineLevel = readNumber();
        else
          skipValue(depth + 1);
      } else if (key == "text" && c == '"') {
        node.text = readString();
      } else if (key == "commentId" && c == '"') {
        node.commentId = readString();
      } else if (key == "children" && c == '[') {
        node.children.clear();
        node.hasChildren = true;
        readArray(depth + 1, [&] {
          if (peek() == '{') {
            node.children.emplace_back();
            readNode(node.children.back(), depth + 2);
          } else {
            skipValue(depth + 2);
          }
        });
      } else {
        return false;
      }
      return true;
    });
  }

  template <typename OnItem>
  void readArray(int depth, OnItem&& onItem) {
    if (depth > kMaxDepth) fail("nesting too deep");
    expect('[');
    skipSpace();
    if (peek() == ']') {
      ++pos_;
      return;
    }
    while (true) {
      skipSpace();
      onItem();
      skipSpace();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == ']') {
        ++pos_;
        return;
      }
      fail("expected , or ]");
    }
  }

  void skipValue(int depth) {
    skipSpace();
    char c = peek();
    if (c == '{') {
      readObject(depth, [](std::string_view) { return false; });
    } else if (c == '[') {
      readArray(depth + 1, [&] { skipValue(depth + 1); });
    } else if (c == '"') {
      skipString();
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      readNumber();
    } else if (s_.substr(pos_, 4) == "true" || s_.substr(pos_, 4) == "null") {
      pos_ += 4;
    } else if (s_.substr(pos_, 5) == "false") {
      pos_ += 5;
    } else {
      fail("unexpected character");
    }
  }

  double readNumber() {
    std::size_t start = pos_;
    if (peek() == '-') ++pos_;
    if (peek() == '0') {
      ++pos_;
    } else if (peek() >= '1' && peek() <= '9') {
      while (peek() >= '0' && peek() <= '9') ++pos_;
    } else {
      fail("invalid number");
    }
    if (peek() == '.') {
      ++pos_;
      if (!(peek() >= '0' && peek() <= '9')) fail("invalid number");
      while (peek() >= '0' && peek() <= '9') ++pos_;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++pos_;
      if (peek() == '+' || peek() == '-') ++pos_;
      if (!(peek() >= '0' && peek() <= '9')) fail("invalid number");
      while (peek() >= '0' && peek() <= '9') ++pos_;
    }
    return std::strtod(std::string(s_.substr(start, pos_ - start)).c_str(), nullptr);
  }

  unsigned hex4() {
    if (pos_ + 4 > s_.size()) fail("invalid escape");
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = s_[pos_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
      else fail("invalid escape");
    }
    return v;
  }

  void skipString() {
    ++pos_;
    while (true) {
      if (pos_ >= s_.size()) fail("unterminated string");
      char c = s_[pos_];
      if (c == '"') {
        ++pos_;
        return;
      }
      if (static_cast<unsigned char>(c) < 0x20) fail("control character in string");
      if (c == '\\') {
        ++pos_;
        char e = peek();
        ++pos_;
        if (e == 'u') {
          hex4();
        } else if (!(e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' ||
                     e == 'r' || e == 't')) {
          fail("invalid escape");
        }
        continue;
      }
      ++pos_;
    }
  }

  std::string readString() {
    ++pos_;  // opening quote
    std::string out;
    std::size_t runStart = pos_;
    while (true) {
      if (pos_ >= s_.size()) fail("unterminated string");
      char c = s_[pos_];
      if (c == '"') {
        out.append(s_.substr(runStart, pos_ - runStart));
        ++pos_;
        return out;
      }
      if (static_cast<unsigned char>(c) < 0x20) fail("control character in string");
      if (c != '\\') {
        ++pos_;
        continue;
      }
      out.append(s_.substr(runStart, pos_ - runStart));
      ++pos_;
      char e = peek();
      ++pos_;
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          unsigned unit = hex4();
          char32_t cp = unit;
          if (unit >= 0xD800 && unit <= 0xDBFF && s_.substr(pos_, 2) == "\\u") {
            std::size_t save = pos_;
            pos_ += 2;
            unsigned low = hex4();
            if (low >= 0xDC00 && low <= 0xDFFF)
              cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            else
              pos_ = save;
          }
          if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
          common::appendUtf8(out, cp);
          break;
        }
        default:
          fail("invalid escape");
      }
      runStart = pos_;
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

// The text of a node: its "text" and comment runs, in order, and a childless node's own text
// (a tab run); line breaks contribute nothing.
void appendNodeText(const SourceNode& node, std::string& out) {
  if (node.type == "text" || node.type == "inline-comment") {
    if (node.text) out += *node.text;
    return;
  }
  if (node.hasChildren) {
    for (const SourceNode& child : node.children) appendNodeText(child, out);
    return;
  }
  if (node.text) out += *node.text;
}

enum class ItemKind { Outline, Heading, Character, Action, Other };

struct Item {
  ItemKind kind;
  std::string text;
  std::int64_t level = 0;
};

bool isBlank(std::string_view text) { return common::trimText(text).empty(); }

std::vector<Item> flatten(const SourceNode& root) {
  std::vector<Item> items;
  items.reserve(root.children.size());
  for (const SourceNode& node : root.children) {
    std::string text;
    appendNodeText(node, text);
    if (node.type == "outline") {
      std::int64_t level = 0;
      if (node.outlineLevel && std::isfinite(*node.outlineLevel))
        level = static_cast<std::int64_t>(*node.outlineLevel);
      items.push_back({ItemKind::Outline, std::move(text), level});
    } else if (node.type == "script-paragraph" && (node.scriptType || node.otherScriptType)) {
      ItemKind kind = ItemKind::Other;
      if (node.scriptType) {
        const std::string& t = *node.scriptType;
        if (t == "heading") kind = ItemKind::Heading;
        else if (t == "character") kind = ItemKind::Character;
        else if (t == "action") kind = ItemKind::Action;
      }
      items.push_back({kind, std::move(text)});
    } else if (!isBlank(text)) {
      items.push_back({ItemKind::Action, std::move(text)});
    }
  }
  return items;
}

// An ordered set of names.
class OrderedNames {
 public:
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
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return true;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return true;  // their lower-case forms
  return false;
}

bool isLineTerminator(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

// Length of a " - " separator (white space, a hyphen, white space) at text[i], or 0.
std::size_t separatorAt(std::string_view text, std::size_t i) {
  std::size_t p = i, next = i;
  std::size_t spaces = 0;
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
  return after ? p - i : 0;
}

std::size_t utf16Units(std::string_view text) { return common::utf16Length(text); }

// The first `units` UTF-16 code units of text, not splitting a character.
std::string_view prefixUnits(std::string_view text, std::size_t units) {
  std::size_t i = 0, count = 0;
  while (i < text.size()) {
    std::size_t next = i;
    char32_t c = common::nextCodePoint(text, next);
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

std::string entityColor(std::string_view name) {
  static const char* const kColors[] = {"red",    "blue",  "green", "yellow", "purple", "pink",
                                        "indigo", "cyan",  "orange", "teal",  "lime",   "amber",
                                        "violet", "rose",  "sky",   "emerald"};
  std::uint32_t hash = 0;
  for (char16_t unit : common::utf8ToUtf16(name)) hash = hash * 31u + unit;
  std::int64_t value = static_cast<std::int32_t>(hash);
  return kColors[std::llabs(value) % 16];
}

std::string sceneId(std::string_view scriptId, std::int64_t number, std::string_view title) {
  return common::scopedRecordId("scene", scriptId, joinKey(number, title));
}
std::string outlineId(std::string_view scriptId, std::int64_t level, std::string_view title,
                      std::int64_t documentOrder) {
  std::string key = joinKey(level, title);
  key += '-';
  key += std::to_string(documentOrder);
  return common::scopedRecordId("outline", scriptId, key);
}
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
  // ")", and ")".
  while (!name.empty() && name.back() == ')') {
    std::size_t open = name.rfind('(', name.size() - 1);
    if (open == std::string_view::npos) break;
    std::string_view inner = name.substr(open + 1, name.size() - open - 2);
    if (inner.empty() || inner.find(')') != std::string_view::npos) break;
    name = common::trimTextEnd(name.substr(0, open));
  }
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
  std::vector<Item> items;
  try {
    logInfo("[Entity Calculator] Parsing editor state structure");
    SourceDocument doc = Reader(content).readDocument();
    if (doc.hasRoot) items = flatten(doc.root);
  } catch (const std::exception& e) {
    common::logError(std::string("[Entity Calculator] Error calculating entities: ") + e.what());
    return lists;
  }
  logInfo("[Entity Calculator] Found " + std::to_string(items.size()) + " nodes");

  std::int64_t sceneNumber = 1;
  std::int64_t order = 0;
  OrderedNames characters, locations;
  std::vector<OrderedNames> sceneCharacters;

  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    std::string_view trimmed = common::trimText(item.text);
    if (item.kind == ItemKind::Outline) {
      if (item.level == 0) continue;
      std::string_view title = trimmed;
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
    if (trimmed.empty()) continue;
    if (item.kind == ItemKind::Heading) {
      if (auto location = headingLocation(trimmed)) locations.add(*location);
      SceneEntry scene;
      for (std::size_t k = i + 1; k < items.size(); ++k) {
        if (items[k].kind == ItemKind::Heading) break;
        if (items[k].kind == ItemKind::Action && !isBlank(items[k].text)) {
          scene.excerpt = std::string(prefixUnits(common::trimText(items[k].text), 100));
          break;
        }
      }
      scene.id = sceneId(scriptId, sceneNumber, trimmed);
      scene.number = sceneNumber++;
      scene.title = std::string(trimmed);
      scene.documentOrder = order++;
      lists.scenes.push_back(std::move(scene));
      sceneCharacters.emplace_back();
    } else if (item.kind == ItemKind::Character) {
      std::string name = cueName(trimmed);
      std::size_t length = utf16Units(name);
      if (length >= 1 && length <= 49) {
        characters.add(name);
        if (!sceneCharacters.empty()) sceneCharacters.back().add(name);
      }
    }
  }

  for (std::size_t s = 0; s < lists.scenes.size(); ++s) {
    for (const std::string& name : sceneCharacters[s].names())
      lists.scenes[s].characters.push_back({characterId(scriptId, name), name, entityColor(name)});
  }
  for (const std::string& name : characters.names())
    lists.characters.push_back({characterId(scriptId, name), name, entityColor(name), {}});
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

void collectCommentIds(const SourceNode& node, std::vector<std::string>& out) {
  if (node.type == "inline-comment" && node.commentId) out.push_back(*node.commentId);
  for (const SourceNode& child : node.children) collectCommentIds(child, out);
}

}  // namespace

std::map<std::string, std::vector<std::string>> computeSceneNotesMap(
    std::string_view content, const std::vector<NoteRef>& notes,
    const std::vector<SceneEntry>& scenes) {
  std::map<std::string, std::vector<std::string>> result;
  if (content.empty() || notes.empty() || scenes.empty()) return result;
  for (const SceneEntry& scene : scenes) result[scene.id];
  std::map<std::string, std::string> sceneOfMark;
  try {
    SourceDocument doc = Reader(content).readDocument();
    long index = -1;
    std::vector<std::string> marks;
    for (const SourceNode& child : doc.root.children) {
      if (child.type == "script-paragraph" && child.scriptType == "heading") {
        std::string text;
        appendNodeText(child, text);
        if (!isBlank(text)) ++index;
      }
      if (index < 0 || static_cast<std::size_t>(index) >= scenes.size()) continue;
      marks.clear();
      collectCommentIds(child, marks);
      for (const std::string& mark : marks) sceneOfMark[mark] = scenes[index].id;
    }
  } catch (const std::exception& e) {
    common::logError(std::string("[Entity Calculator] Error computing scene-notes map: ") +
                     e.what());
    return result;
  }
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
  debouncer_.schedule([this, content = std::move(content), scriptId = std::move(scriptId),
                       completion = std::move(completion)] {
    ++calculations_;
    EntityLists lists = calculateEntities(content, scriptId);
    if (completion) completion(lists);
  });
}

}  // namespace penlore::editor
