#include "editor/stored_form.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "common/json.h"
#include "editor/nodes.h"

namespace penlore::editor {

using common::Json;
using common::Result;

namespace {

// Content nests root → block → run; anything deeper lives only in ignored keys.
constexpr std::size_t kStoredDepthLimit = 128;

struct LoadError {
  std::string message;
};

std::string nodeType(const Json& node) {
  auto it = node.find("type");
  if (it == node.end()) return {};
  if (!it->is_string()) return "<" + std::string(it->type_name()) + ">";
  return it->get<std::string>();
}

const Json* member(const Json& node, const char* key) {
  auto it = node.find(key);
  return it == node.end() ? nullptr : &*it;
}

// An integral JSON number (2 and 2.0 alike, as JavaScript sees them).
std::optional<std::int64_t> integral(const Json& value) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX) return std::nullopt;
    return value.get<std::int64_t>();
  }
  if (value.is_number_float()) {
    double d = value.get<double>();
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
      return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

std::int64_t integerOr(const Json& node, const char* key, std::int64_t fallback) {
  const Json* v = member(node, key);
  if (!v) return fallback;
  auto n = integral(*v);
  return n ? *n : fallback;
}

std::string stringOr(const Json& node, const char* key, std::string fallback) {
  const Json* v = member(node, key);
  if (!v || !v->is_string()) return fallback;
  return v->get<std::string>();
}

void readElementFields(const Json& node, ElementFields& fields) {
  const Json* direction = member(node, "direction");
  if (direction && direction->is_string())
    fields.direction = direction->get<std::string>();
  else
    fields.direction = std::nullopt;
  fields.align = stringOr(node, "format", "");
  fields.indent = integerOr(node, "indent", 0);
}

InlineNode readRun(const Json& node, const std::string& type) {
  InlineNode run;
  if (type == "linebreak") {
    run.kind = InlineKind::LineBreak;
    return run;
  }
  run.kind = type == "tab" ? InlineKind::Tab : type == "inline-comment" ? InlineKind::Comment
                                                                      : InlineKind::Text;
  run.detail = integerOr(node, "detail", 0);
  run.format = integerOr(node, "format", 0);
  run.mode = stringOr(node, "mode", "normal");
  run.style = stringOr(node, "style", "");
  run.text = run.kind == InlineKind::Tab ? std::string("\t") : stringOr(node, "text", "");
  if (run.kind == InlineKind::Comment) {
    run.commentId = stringOr(node, "commentId", "");
    run.color = stringOr(node, "color", kDefaultCommentColor);
  }
  return run;
}

bool isInlineType(const std::string& type) {
  return type == "text" || type == "tab" || type == "linebreak" || type == "inline-comment";
}

bool isBlockType(const std::string& type) {
  return type == "script-paragraph" || type == "outline" || type == "page-break" ||
         type == "paragraph";
}

// Fills `block` from a node; returns an error text on failure.
std::optional<std::string> readBlock(const Json& node, Block& block) {
  if (!node.is_object()) return "Block node is not an object";
  std::string type = nodeType(node);
  if (!isBlockType(type)) {
    if (isInlineType(type) || type == "root") return "Node of type \"" + type + "\" cannot be a top-level block";
    return "Unknown node type: \"" + type + "\"";
  }
  if (type == "page-break") {
    block.kind = BlockKind::PageBreak;
    return std::nullopt;
  }
  block.kind = type == "script-paragraph" ? BlockKind::ScriptParagraph
               : type == "outline"        ? BlockKind::Outline
                                          : BlockKind::Paragraph;
  readElementFields(node, block.element);
  if (block.kind == BlockKind::Paragraph) {
    block.textFormat = integerOr(node, "textFormat", 0);
    block.textStyle = stringOr(node, "textStyle", "");
  }
  if (block.kind == BlockKind::ScriptParagraph) {
    if (const Json* st = member(node, "scriptType")) {
      if (st->is_string())
        block.scriptType = st->get<std::string>();
      else
        block.rawScriptType = common::dumpJson(*st);
    }
  }
  if (block.kind == BlockKind::Outline) {
    const Json* level = member(node, "outlineLevel");
    if (!level) {
      block.hasOutlineLevel = false;
    } else if (auto n = integral(*level)) {
      block.outlineLevel = *n;
    } else {
      block.rawOutlineLevel = common::dumpJson(*level);
      block.outlineLevel = 0;
    }
  }
  if (const Json* children = member(node, "children")) {
    if (!children->is_array()) return "Block children are not an array";
    block.children.reserve(children->size());
    for (const Json& child : *children) {
      if (!child.is_object()) return "Inline node is not an object";
      std::string childType = nodeType(child);
      if (!isInlineType(childType)) {
        if (isBlockType(childType) || childType == "root")
          return "Node of type \"" + childType + "\" cannot be inside a block";
        return "Unknown node type: \"" + childType + "\"";
      }
      block.children.push_back(readRun(child, childType));
    }
  }
  return std::nullopt;
}

Result<Document> readParsed(const Json& value) {
  using R = Result<Document>;
  if (!value.is_object()) return R::failure("Stored content is not a JSON object");
  const Json* root = member(value, "root");
  if (!root || !root->is_object()) return R::failure("Stored content has no root node");
  std::string rootType = nodeType(*root);
  if (!rootType.empty() && rootType != "root") {
    if (isBlockType(rootType) || isInlineType(rootType))
      return R::failure("Root node has type \"" + rootType + "\"");
    return R::failure("Unknown node type: \"" + rootType + "\"");
  }
  Document doc;
  readElementFields(*root, doc.root);
  if (const Json* children = member(*root, "children")) {
    if (!children->is_array()) return R::failure("Root children are not an array");
    for (const Json& child : *children) {
      Block block;
      if (auto error = readBlock(child, block)) return R::failure(*error);
      doc.appendBlock(std::move(block));
    }
  }
  return doc;
}

void appendInteger(std::string& out, std::int64_t value) { out += std::to_string(value); }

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
  if (content.empty()) {
    Document doc;
    doc.appendBlock(makeScriptParagraph(ElementType::Action));
    return doc;
  }
  auto parsed = common::parseJson(content, kStoredDepthLimit);
  if (!parsed) return Result<Document>::failure(parsed.errorMessage());
  if (parsed->is_string()) {
    // Content that was encoded twice: the string holds the document.
    auto inner = common::parseJson(parsed->get_ref<const std::string&>(), kStoredDepthLimit);
    if (!inner) return Result<Document>::failure(inner.errorMessage());
    return readParsed(*inner);
  }
  return readParsed(*parsed);
}

common::Result<Block> readStoredBlock(std::string_view json) {
  auto parsed = common::parseJson(json, kStoredDepthLimit);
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
    if (block.scriptType) {
      out += ",\"scriptType\":";
      common::appendJsonString(out, *block.scriptType);
    } else if (!block.rawScriptType.empty()) {
      out += ",\"scriptType\":";
      out += block.rawScriptType;
    }
  } else if (block.kind == BlockKind::Outline && block.hasOutlineLevel) {
    out += ",\"outlineLevel\":";
    if (!block.rawOutlineLevel.empty())
      out += block.rawOutlineLevel;
    else
      appendInteger(out, block.outlineLevel);
  }
  out += '}';
}

std::string writeStoredDocument(const Document& doc) {
  std::string out;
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
  out += ",\"type\":\"root\",\"version\":1}}";
  return out;
}

}  // namespace penlore::editor
