/*
 * Turns the two ends of a selection into paths that can be stored as JSON, and turns stored paths
 * back into block points. Saving runs through cursorPositionFromPoints and then
 * writeCursorPosition. Restoring starts with parseCursorPosition, which checks only the shape of
 * the record; resolveCursorPosition then checks paths and offsets against the document as it is
 * now. A path of one index names a block and its offset counts children, while a path of two names
 * a run and its offset counts UTF-16 units.
 */
#include "editor/cursor_position.h"

#include <nlohmann/json.hpp>

#include "common/json.h"
#include "common/utf8.h"
#include "editor/nodes.h"

namespace penlore::editor {

using common::Json;
using common::Result;

namespace {

void appendPath(std::string& out, const std::vector<std::int64_t>& path) {
  out += '[';
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(path[i]);
  }
  out += ']';
}

std::size_t runLength(const InlineNode& run) {
  return run.kind == InlineKind::LineBreak ? 1 : common::utf16Length(run.text);
}

bool holdsTextPoints(const InlineNode& run) { return run.kind != InlineKind::LineBreak; }

// The path and offset of a block point: inside the first text run that reaches the offset, or an
// element point on the block when no text run holds it.
std::pair<std::vector<std::int64_t>, std::int64_t> pathOf(const Document& doc, BlockPoint point) {
  auto b = static_cast<std::int64_t>(point.block);
  // A block past the end still gets a path, which resolvePoint reports as NotFound if the document
  // has no such block then.
  if (point.block >= doc.size()) return {{b}, 0};
  const Block& block = doc.block(point.block);
  std::size_t start = 0;
  std::size_t childrenBefore = 0;
  for (std::size_t i = 0; i < block.children.size(); ++i) {
    const InlineNode& run = block.children[i];
    std::size_t length = runLength(run);
    // Both ends of a run count and the first match wins: with runs "ab" and "cd", offset 2 becomes
    // run 0 at offset 2.
    if (holdsTextPoints(run) && point.offset >= start && point.offset <= start + length)
      return {{b, static_cast<std::int64_t>(i)}, static_cast<std::int64_t>(point.offset - start)};
    start += length;
    // Counts the children that end at or before the point. In a block of two line breaks, offset 1
    // gives 1, the element point between them.
    if (start <= point.offset) childrenBefore = i + 1;
  }
  return {{b}, static_cast<std::int64_t>(childrenBefore)};
}

std::optional<std::vector<std::int64_t>> readPath(const Json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::int64_t> path;
  for (const Json& step : value) {
    // Fractions, strings and other types are refused here; negative steps pass and are turned down
    // by resolvePoint.
    if (!step.is_number_integer()) return std::nullopt;
    path.push_back(step.get<std::int64_t>());
  }
  return path;
}

// NotFound means that the path leads to no node; Invalid means that the path is empty, or that its
// node cannot hold a text point at that offset.
enum class Resolve { Ok, NotFound, Invalid };

Resolve resolvePoint(const Document& doc, const std::vector<std::int64_t>& path,
                     std::int64_t offset, BlockPoint& out) {
  if (path.empty()) return Resolve::Invalid;  // a point on the root is not a text selection
  if (path[0] < 0 || static_cast<std::size_t>(path[0]) >= doc.size()) return Resolve::NotFound;
  const Block& block = doc.block(static_cast<std::size_t>(path[0]));
  // A page break exists as a block but holds no caret, and a longer path asks for a child inside
  // it, hence the two answers.
  if (isPageBreak(block)) return path.size() == 1 ? Resolve::Invalid : Resolve::NotFound;
  // Written before the offset is checked, so out has a meaning only when the result is Ok.
  out.block = static_cast<std::size_t>(path[0]);
  if (path.size() == 1) {
    // An offset equal to the number of children is allowed and means the point after the last one.
    // With children "ab", a line break and "c", offset 2 becomes 2 + 1 = 3 units.
    if (offset < 0 || static_cast<std::size_t>(offset) > block.children.size())
      return Resolve::Invalid;
    std::size_t units = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(offset); ++i)
      units += runLength(block.children[i]);
    out.offset = units;
    return Resolve::Ok;
  }
  if (path.size() > 2) return Resolve::NotFound;  // runs have no children
  if (path[1] < 0 || static_cast<std::size_t>(path[1]) >= block.children.size())
    return Resolve::NotFound;
  const InlineNode& run = block.children[static_cast<std::size_t>(path[1])];
  if (!holdsTextPoints(run)) return Resolve::Invalid;
  if (offset < 0 || static_cast<std::size_t>(offset) > runLength(run)) return Resolve::Invalid;
  std::size_t units = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(path[1]); ++i)
    units += runLength(block.children[i]);
  // In that same block, path {0, 2} with offset 1 gives 3 + 1 = 4, the end of "c".
  out.offset = units + static_cast<std::size_t>(offset);
  return Resolve::Ok;
}

}  // namespace

// The record can be joined by hand because its values are all integers and need no escaping. Paths
// {2, 0} and {2, 1} are written as [2,0] and [2,1].
std::string writeCursorPosition(const CursorPosition& position) {
  std::string out = "{\"anchorPath\":";
  appendPath(out, position.anchorPath);
  out += ",\"anchorOffset\":" + std::to_string(position.anchorOffset);
  out += ",\"focusPath\":";
  appendPath(out, position.focusPath);
  out += ",\"focusOffset\":" + std::to_string(position.focusOffset);
  out += '}';
  return out;
}

Result<CursorPosition> parseCursorPosition(std::string_view json) {
  using R = Result<CursorPosition>;
  auto parsed = common::parseJson(json, 8);
  if (!parsed) return R::failure(parsed.errorMessage(), kCursorInvalidRecord);
  const Json& value = *parsed;
  if (!value.is_object()) return R::failure("Cursor position is not an object", kCursorInvalidRecord);
  CursorPosition position;
  auto anchorPath = value.find("anchorPath");
  auto focusPath = value.find("focusPath");
  auto anchorOffset = value.find("anchorOffset");
  auto focusOffset = value.find("focusOffset");
  // Presence is tested first because an end iterator must not be dereferenced, and the type before
  // get, which throws for a value that is not a number. Other keys in the object are ignored.
  if (anchorPath == value.end() || focusPath == value.end() || anchorOffset == value.end() ||
      focusOffset == value.end() || !anchorOffset->is_number_integer() ||
      !focusOffset->is_number_integer())
    return R::failure("Cursor position lacks paths or offsets", kCursorInvalidRecord);
  auto a = readPath(*anchorPath);
  auto f = readPath(*focusPath);
  if (!a || !f) return R::failure("Cursor position paths are not integer lists", kCursorInvalidRecord);
  position.anchorPath = std::move(*a);
  position.focusPath = std::move(*f);
  position.anchorOffset = anchorOffset->get<std::int64_t>();
  position.focusOffset = focusOffset->get<std::int64_t>();
  return position;
}

CursorPosition cursorPositionFromPoints(const Document& doc, BlockPoint anchor, BlockPoint focus) {
  CursorPosition position;
  std::tie(position.anchorPath, position.anchorOffset) = pathOf(doc, anchor);
  std::tie(position.focusPath, position.focusOffset) = pathOf(doc, focus);
  return position;
}

Result<PointRange> resolveCursorPosition(const Document& doc, const CursorPosition& position) {
  using R = Result<PointRange>;
  PointRange range;
  // Both ends are resolved before either is judged, so a missing node takes precedence: an anchor
  // with a bad offset and a focus with no node give kCursorNodesNotFound.
  Resolve a = resolvePoint(doc, position.anchorPath, position.anchorOffset, range.anchor);
  Resolve f = resolvePoint(doc, position.focusPath, position.focusOffset, range.focus);
  if (a == Resolve::NotFound || f == Resolve::NotFound)
    return R::failure("Nodes not found at saved paths", kCursorNodesNotFound);
  if (a == Resolve::Invalid || f == Resolve::Invalid)
    return R::failure("Saved offsets do not fit the nodes", kCursorInvalidSelection);
  return range;
}

}  // namespace penlore::editor
