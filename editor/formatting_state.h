#pragma once
// What the formatting bar shows for a selection: bold, italic and underline, the element type of
// the anchor's screenplay element, and whether the anchor lies in an outline heading (and its level).

#include <cstdint>
#include <optional>

#include "editor/document.h"
#include "editor/editor_patch.h"
#include "editor/selection.h"

namespace penlore::editor {

FormattingState computeFormattingState(const Document& doc, const Selection& selection,
                                       const std::optional<std::int64_t>& typingFormat);

}  // namespace penlore::editor
