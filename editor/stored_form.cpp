/*
 * Converts between the JSON text in which documents are stored and the Document and Block objects
 * the editor works with. Reading parses the text and walks from the root to the blocks and their
 * inline runs; a node of an unknown type or in the wrong place fails the whole read, while a text
 * or number field with an unusable value gets a default. A script type or outline level of an
 * unexpected kind is kept as raw JSON, which the writer puts back. Writing appends root, blocks
 * and runs to one string.
 */
#include "editor/stored_form.h"

#include <cmath>
#include <simdjson.h>

#include <algorithm>

#include "common/json.h"
#include "editor/nodes.h"

namespace penlore::editor {

using common::Result;

namespace {

namespace dom = simdjson::dom;

// Content nests root → block → run; anything deeper lives only in ignored keys.
constexpr std::size_t kStoredDepthLimit = 128;

// Missing is kept apart from Other because a root without a "type" is accepted, whereas blocks and
// runs without one are refused as unknown.
enum class NodeType { Missing, Other, Root, ScriptParagraph, Outline, PageBreak, Paragraph,
                      Text, Tab, LineBreak, Comment };

NodeType nodeTypeOf(std::string_view type) {
  if (type == "text") return NodeType::Text;
  if (type == "script-paragraph") return NodeType::ScriptParagraph;
  if (type == "linebreak") return NodeType::LineBreak;
  if (type == "inline-comment") return NodeType::Comment;
  if (type == "tab") return NodeType::Tab;
  if (type == "outline") return NodeType::Outline;
  if (type == "page-break") return NodeType::PageBreak;
  if (type == "paragraph") return NodeType::Paragraph;
  if (type == "root") return NodeType::Root;
  return NodeType::Other;
}

// Missing, Other and Root are neither inline nor block, which lets the readers tell a known type
// in the wrong place from an unknown one.
bool isInline(NodeType t) {
  return t == NodeType::Text || t == NodeType::Tab || t == NodeType::LineBreak ||
         t == NodeType::Comment;
}
bool isBlock(NodeType t) {
  return t == NodeType::ScriptParagraph || t == NodeType::Outline || t == NodeType::PageBreak ||
         t == NodeType::Paragraph;
}

// The "type" of a node object, and its text for messages.
std::pair<NodeType, std::string> typeOf(dom::object node) {
  dom::element value;
  if (node["type"].get(value) != simdjson::SUCCESS) return {NodeType::Missing, ""};
  std::string_view text;
  if (value.get(text) != simdjson::SUCCESS) return {NodeType::Other, "<non-string>"};
  return {nodeTypeOf(text), std::string(text)};
}

// An integral JSON number (2 and 2.0 alike, as JavaScript sees them).
std::optional<std::int64_t> integral(dom::element value) {
  switch (value.type()) {
    case dom::element_type::INT64: return value.get_int64().value_unsafe();
    case dom::element_type::UINT64: return std::nullopt;  // beyond int64
    case dom::element_type::DOUBLE: {
      double d = value.get_double().value_unsafe();
      // The limit lies just below 2^53, the range in which a double holds every whole number
      // exactly, and it keeps the cast within int64. So 2.0 gives 2, while 2.5 and 1e300 give
      // nothing.
      if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
        return static_cast<std::int64_t>(d);
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

std::int64_t integerOr(dom::element value, std::int64_t fallback) {
  auto n = integral(value);
  return n ? *n : fallback;
}

// Leaves the target alone when the value is not a string, so callers put the default there first.
// That also settles repeated keys: "text":"a" followed by "text":5 ends as empty text, not as "a".
void assignString(dom::element value, std::string& target) {
  std::string_view text;
  if (value.get(text) == simdjson::SUCCESS) target.assign(text);
}

// On the root and on blocks "format" is the alignment, a string; on a run it is a number. Keys
// other than these three are ignored.
void readElementField(std::string_view key, dom::element value, ElementFields& fields) {
  if (key == "direction") {
    std::string_view text;
    if (value.get(text) == simdjson::SUCCESS)
      fields.direction = std::string(text);
    else
      fields.direction = std::nullopt;
  } else if (key == "format") {
    fields.align.clear();
    assignString(value, fields.align);
  } else if (key == "indent") {
    fields.indent = integerOr(value, 0);
  }
}

InlineNode readInline(dom::object node, NodeType type) {
  InlineNode run;
  if (type == NodeType::LineBreak) {
    run.kind = InlineKind::LineBreak;
    return run;
  }
  run.kind = type == NodeType::Tab ? InlineKind::Tab : type == NodeType::Comment ? InlineKind::Comment
                                                                                : InlineKind::Text;
  // Set before the loop so that a comment without a "color" key gets the default as well.
  if (run.kind == InlineKind::Comment) run.color = kDefaultCommentColor;
  for (auto field : node) {
    std::string_view key = field.key;
    if (key == "text") {
      run.text.clear();
      assignString(field.value, run.text);
    } else if (key == "format") {
      run.format = integerOr(field.value, 0);
    } else if (key == "detail") {
      run.detail = integerOr(field.value, 0);
    } else if (key == "mode") {
      run.mode = "normal";
      assignString(field.value, run.mode);
    } else if (key == "style") {
      run.style.clear();
      assignString(field.value, run.style);
    } else if (key == "commentId" && run.kind == InlineKind::Comment) {
      run.commentId.clear();
      assignString(field.value, run.commentId);
    } else if (key == "color" && run.kind == InlineKind::Comment) {
      run.color = kDefaultCommentColor;
      assignString(field.value, run.color);
    }
  }
  // Whatever the stored "text" held, a tab's text is one tab character; appendStoredRun writes it
  // the same way.
  if (run.kind == InlineKind::Tab) run.text = "\t";
  return run;
}

std::string misplaced(const std::string& type, const char* where) {
  return "Node of type \"" + type + "\" cannot be " + where;
}
std::string unknown(const std::string& type) { return "Unknown node type: \"" + type + "\""; }

// Fills `block` from a node; returns an error text on failure.
std::optional<std::string> readBlock(dom::element element, Block& block) {
  // On failure the block may be left partly filled; both callers then return the error and drop
  // the block.
  dom::object node;
  if (element.get(node) != simdjson::SUCCESS) return "Block node is not an object";
  auto [type, typeName] = typeOf(node);
  if (!isBlock(type)) {
    if (isInline(type) || type == NodeType::Root) return misplaced(typeName, "a top-level block");
    return unknown(typeName);
  }
  if (type == NodeType::PageBreak) {
    block.kind = BlockKind::PageBreak;
    return std::nullopt;
  }
  block.kind = type == NodeType::ScriptParagraph ? BlockKind::ScriptParagraph
               : type == NodeType::Outline       ? BlockKind::Outline
                                                 : BlockKind::Paragraph;
  block.element.direction = std::nullopt;
  // False until the key is seen, so that a heading stored without an "outlineLevel" is written
  // without one again.
  if (block.kind == BlockKind::Outline) block.hasOutlineLevel = false;
  dom::array children;
  bool hasChildren = false;
  for (auto field : node) {
    std::string_view key = field.key;
    if (key == "children") {
      if (field.value.get(children) != simdjson::SUCCESS) return "Block children are not an array";
      hasChildren = true;
    } else if (key == "direction" || key == "format" || key == "indent") {
      readElementField(key, field.value, block.element);
    } else if (block.kind == BlockKind::Paragraph && key == "textFormat") {
      block.textFormat = integerOr(field.value, 0);
    } else if (block.kind == BlockKind::Paragraph && key == "textStyle") {
      block.textStyle.clear();
      assignString(field.value, block.textStyle);
    } else if (block.kind == BlockKind::ScriptParagraph && key == "scriptType") {
      // Any string is kept as it stands, whether or not it names a known element type. Other
      // values, such as null or 5, are kept as minified JSON, and setting one member clears the
      // other.
      std::string_view text;
      if (field.value.get(text) == simdjson::SUCCESS) {
        block.scriptType = std::string(text);
        block.rawScriptType.clear();
      } else {
        block.scriptType.reset();
        block.rawScriptType = simdjson::minify(field.value);
      }
    } else if (block.kind == BlockKind::Outline && key == "outlineLevel") {
      block.hasOutlineLevel = true;
      // 2 and 2.0 both give level 2. A value such as "2" or 2.5 gives level 0 and is kept as raw
      // JSON beside it.
      if (auto n = integral(field.value)) {
        block.outlineLevel = *n;
        block.rawOutlineLevel.clear();
      } else {
        block.outlineLevel = 0;
        block.rawOutlineLevel = simdjson::minify(field.value);
      }
    }
  }
  if (hasChildren) {
    block.children.reserve(children.size());
    for (dom::element child : children) {
      dom::object childNode;
      if (child.get(childNode) != simdjson::SUCCESS) return "Inline node is not an object";
      auto [childType, childName] = typeOf(childNode);
      if (!isInline(childType)) {
        if (isBlock(childType) || childType == NodeType::Root)
          return misplaced(childName, "inside a block");
        return unknown(childName);
      }
      block.children.push_back(readInline(childNode, childType));
    }
  }
  return std::nullopt;
}

Result<Document> readRoot(dom::element value) {
  using R = Result<Document>;
  dom::object top;
  if (value.get(top) != simdjson::SUCCESS) return R::failure("Stored content is not a JSON object");
  dom::object root;
  dom::element rootElement;
  if (top["root"].get(rootElement) != simdjson::SUCCESS || rootElement.get(root) != simdjson::SUCCESS)
    return R::failure("Stored content has no root node");
  auto [type, typeName] = typeOf(root);
  if (type != NodeType::Missing && type != NodeType::Root) {
    if (isBlock(type) || isInline(type)) return R::failure("Root node has type \"" + typeName + "\"");
    return R::failure(unknown(typeName));
  }
  Document doc;
  doc.root.direction = std::nullopt;
  dom::array children;
  bool hasChildren = false;
  for (auto field : root) {
    std::string_view key = field.key;
    if (key == "children") {
      if (field.value.get(children) != simdjson::SUCCESS) return R::failure("Root children are not an array");
      hasChildren = true;
    } else {
      readElementField(key, field.value, doc.root);
    }
  }
  if (hasChildren) {
    for (dom::element child : children) {
      Block block;
      if (auto error = readBlock(child, block)) return R::failure(*error);
      doc.appendBlock(std::move(block));
    }
  }
  return doc;
}

dom::parser& sharedParser() {
  // One parser per thread is reused, so its buffers need not be allocated anew for each document
  // and threads do not share it.
  thread_local dom::parser parser;
  return parser;
}

// Parses JSON text with the nesting limit; the element stays valid until the parser's next use.
Result<dom::element> parseText(dom::parser& parser, std::string_view text) {
  // Memory is allocated when the text outgrows the parser or the depth limit is not yet the one
  // wanted, as with a new parser. The floor of 4096 spares short texts a series of small
  // reallocations.
  if (parser.capacity() < text.size() || parser.max_depth() != kStoredDepthLimit) {
    if (parser.allocate(std::max<std::size_t>(text.size(), 4096), kStoredDepthLimit) !=
        simdjson::SUCCESS)
      return Result<dom::element>::failure("Stored content is too large");
  }
  dom::element element;
  // The `true` lets simdjson copy the text to a padded buffer when needed, so callers may pass a
  // view without spare bytes behind it.
  auto error = parser.parse(text.data(), text.size(), true).get(element);
  if (error) return Result<dom::element>::failure(std::string("Invalid JSON: ") + simdjson::error_message(error));
  return element;
}

void appendInteger(std::string& out, std::int64_t value) { out += std::to_string(value); }

// Begins with a comma, so the caller must already have written a member of the object. A missing
// direction is written as null, not left out.
void appendElementFields(std::string& out, const ElementFields& fields) {
  out += ",\"direction\":";
  if (fields.direction)
    common::appendJsonString(out, *fields.direction);
  else
    out += "null";
  out += ",\"format\":";
  common::appendJsonString(out, fields.align);
  out += ",\"indent\":";
  appendInteger(out, fields.indent);
}

}  // namespace

Result<Document> readStoredDocument(std::string_view content) {
  // Only empty content gets a starting action element; for a stored root without children,
  // readRoot appends no block.
  if (content.empty()) {
    Document doc;
    doc.appendBlock(makeScriptParagraph(ElementType::Action));
    return doc;
  }
  dom::parser& parser = sharedParser();
  auto parsed = parseText(parser, content);
  if (!parsed) return Result<Document>::failure(parsed.errorMessage());
  std::string_view inner;
  if (parsed->get(inner) == simdjson::SUCCESS) {
    // Content that was encoded twice: the string holds the document.
    std::string text(inner);
    // `second` must live until readRoot has returned, because the elements point into its memory.
    // Only one extra layer of encoding is undone: a string inside the string reaches readRoot and
    // fails there as not being a JSON object.
    dom::parser second;
    auto again = parseText(second, text);
    if (!again) return Result<Document>::failure(again.errorMessage());
    return readRoot(*again);
  }
  return readRoot(*parsed);
}

common::Result<Block> readStoredBlock(std::string_view json) {
  // A parser of its own keeps this call from invalidating elements still in use from the shared
  // one.
  dom::parser parser;
  auto parsed = parseText(parser, json);
  if (!parsed) return Result<Block>::failure(parsed.errorMessage());
  Block block;
  if (auto error = readBlock(*parsed, block)) return Result<Block>::failure(*error);
  return block;
}

void appendStoredRun(std::string& out, const InlineNode& run) {
  if (run.kind == InlineKind::LineBreak) {
    out += "{\"type\":\"linebreak\",\"version\":1}";
    return;
  }
  out += "{\"detail\":";
  appendInteger(out, run.detail);
  out += ",\"format\":";
  appendInteger(out, run.format);
  out += ",\"mode\":";
  common::appendJsonString(out, run.mode);
  out += ",\"style\":";
  common::appendJsonString(out, run.style);
  out += ",\"text\":";
  common::appendJsonString(out, run.kind == InlineKind::Tab ? std::string_view("\t") : run.text);
  // Each case closes the object itself, because a comment has two more members after its version.
  switch (run.kind) {
    case InlineKind::Tab: out += ",\"type\":\"tab\",\"version\":1}"; return;
    case InlineKind::Comment:
      out += ",\"type\":\"inline-comment\",\"version\":1,\"commentId\":";
      common::appendJsonString(out, run.commentId);
      out += ",\"color\":";
      common::appendJsonString(out, run.color);
      out += '}';
      return;
    default: out += ",\"type\":\"text\",\"version\":1}"; return;
  }
}

void appendStoredBlock(std::string& out, const Block& block) {
  if (block.kind == BlockKind::PageBreak) {
    out += "{\"type\":\"page-break\",\"version\":1}";
    return;
  }
  out += "{\"children\":[";
  bool first = true;
  for (const InlineNode& run : block.children) {
    if (!first) out += ',';
    first = false;
    appendStoredRun(out, run);
  }
  out += ']';
  appendElementFields(out, block.element);
  switch (block.kind) {
    case BlockKind::ScriptParagraph: out += ",\"type\":\"script-paragraph\",\"version\":1"; break;
    case BlockKind::Outline: out += ",\"type\":\"outline\",\"version\":1"; break;
    default: out += ",\"type\":\"paragraph\",\"version\":1"; break;
  }
  // Plain paragraphs carry textFormat and textStyle even when these are 0 and empty; other blocks
  // get them only when they differ from that.
  const bool plain = block.kind == BlockKind::Paragraph;
  if (plain || block.textFormat != 0) {
    out += ",\"textFormat\":";
    appendInteger(out, block.textFormat);
  }
  if (plain || !block.textStyle.empty()) {
    out += ",\"textStyle\":";
    common::appendJsonString(out, block.textStyle);
  }
  if (block.kind == BlockKind::ScriptParagraph) {
    // With neither a string nor raw JSON the key is left out. The raw text is appended without
    // quoting because it is JSON already.
    if (block.scriptType) {
      out += ",\"scriptType\":";
      common::appendJsonString(out, *block.scriptType);
    } else if (!block.rawScriptType.empty()) {
      out += ",\"scriptType\":";
      out += block.rawScriptType;
    }
  } else if (block.kind == BlockKind::Outline && block.hasOutlineLevel) {
    out += ",\"outlineLevel\":";
    // Raw text wins over the number, so code that gives a heading a new level must also see the
    // raw text cleared, or the new number would not be written.
    if (!block.rawOutlineLevel.empty())
      out += block.rawOutlineLevel;
    else
      appendInteger(out, block.outlineLevel);
  }
  out += '}';
}

std::string writeStoredDocument(const Document& doc) {
  std::string out;
  // The 200 bytes per block are only an estimate that saves reallocations; longer content still
  // grows the string.
  out.reserve(64 + doc.size() * 200);
  out += "{\"root\":{\"children\":[";
  bool first = true;
  for (const auto& block : doc.blocks()) {
    if (!first) out += ',';
    first = false;
    appendStoredBlock(out, *block);
  }
  out += ']';
  appendElementFields(out, doc.root);
  // The two closing braces end the root node and the object around it.
  out += ",\"type\":\"root\",\"version\":1}}";
  return out;
}

}  // namespace penlore::editor
