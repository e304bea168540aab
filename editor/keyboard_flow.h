#pragma once
// The three fixed maps of the keyboard flow: the type of the block Enter starts after a block of
// each element type, and what Tab and Shift+Tab change a block to.

#include <optional>

#include "editor/element_type.h"

namespace penlore::editor {

// Nothing for action (Enter keeps the type there).
std::optional<ElementType> enterSuccessor(ElementType type);
ElementType tabSuccessor(ElementType type);
ElementType shiftTabSuccessor(ElementType type);

}  // namespace penlore::editor
