#pragma once
// The stored caret: JSON {"anchorPath":[...],"anchorOffset":n,"focusPath":[...],"focusOffset":n}.
// A path leads from the root to the node holding the end point ([3,0] is the first child of the
// fourth block); the offset counts UTF-16 code units within a text node, or children within an
// element node (a path of length 1).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "editor/document.h"

namespace penlore::editor {

struct CursorPosition {
  std::vector<std::int64_t> anchorPath;
  std::int64_t anchorOffset = 0;
  std::vector<std::int64_t> focusPath;
  std::int64_t focusOffset = 0;
  bool operator==(const CursorPosition&) const = default;
};

// A point in a document: a top-level block and an offset in its text, in UTF-16 code units
// (a line break and a tab count one unit each).
struct BlockPoint {
  std::size_t block = 0;
  std::size_t offset = 0;
  bool operator==(const BlockPoint&) const = default;
};

std::string writeCursorPosition(const CursorPosition& position);

// Error codes of the failures below, so callers can log each distinctly.
inline constexpr const char* kCursorInvalidRecord = "invalid-record";
inline constexpr const char* kCursorNodesNotFound = "nodes-not-found";
inline constexpr const char* kCursorInvalidSelection = "invalid-selection";

// Fails with kCursorInvalidRecord when the text is not a valid record.
common::Result<CursorPosition> parseCursorPosition(std::string_view json);

// Builds the record for a range selection from anchor to focus.
CursorPosition cursorPositionFromPoints(const Document& doc, BlockPoint anchor, BlockPoint focus);

struct PointRange {
  BlockPoint anchor;
  BlockPoint focus;
};
// Resolves a record against a document. Fails with kCursorNodesNotFound when a path does not lead
// to a node (each step must land on an element node with a child at that index), and with
// kCursorInvalidSelection when an offset does not fit the node it names.
common::Result<PointRange> resolveCursorPosition(const Document& doc,
                                                 const CursorPosition& position);

}  // namespace penlore::editor
