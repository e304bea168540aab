#pragma once
// The editor's selection: a range between two text points (anchor and focus, each a top-level
// block and a UTF-16 offset in its text), the node selection of a page break, or nothing.

#include <cstddef>
#include <utility>

#include "editor/cursor_position.h"

namespace penlore::editor {

struct Selection {
  enum class Kind { None, Range, Node };
  Kind kind = Kind::None;
  BlockPoint anchor;
  BlockPoint focus;
  std::size_t node = 0;  // index of the selected page break (Kind::Node)

  static Selection none() { return {}; }
  static Selection caret(std::size_t block, std::size_t offset) {
    return range({block, offset}, {block, offset});
  }
  static Selection range(BlockPoint anchor, BlockPoint focus) {
    Selection s;
    s.kind = Kind::Range;
    s.anchor = anchor;
    s.focus = focus;
    return s;
  }
  static Selection nodeAt(std::size_t index) {
    Selection s;
    s.kind = Kind::Node;
    s.node = index;
    return s;
  }

  bool isRange() const { return kind == Kind::Range; }
  bool isNode() const { return kind == Kind::Node; }
  bool isCollapsed() const { return isRange() && anchor == focus; }

  // The range's end points in document order.
  BlockPoint start() const { return before(anchor, focus) ? anchor : focus; }
  BlockPoint end() const { return before(anchor, focus) ? focus : anchor; }

  static bool before(BlockPoint a, BlockPoint b) {
    return a.block < b.block || (a.block == b.block && a.offset <= b.offset);
  }
  bool operator==(const Selection& o) const {
    if (kind != o.kind) return false;
    if (kind == Kind::Range) return anchor == o.anchor && focus == o.focus;
    if (kind == Kind::Node) return node == o.node;
    return true;
  }
};

}  // namespace penlore::editor
