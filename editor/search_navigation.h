#pragma once
// Going to a search hit in the open document: the paragraph numbered as search numbers the
// stored document (top-level screenplay elements, outline headings and plain paragraphs; page
// breaks are not counted), and in it the hit's text selected.

#include <cstddef>
#include <optional>
#include <string_view>

#include "editor/document.h"

namespace penlore::editor {

class Editor;

struct SearchHitTarget {
  NodeKey paragraph = 0;
  bool selected = false;  // false: the text is no longer there; the caret was left alone
};

// The index of the top-level block numbered `matchIndex`, if the document has one.
std::optional<std::size_t> searchParagraphIndex(const Document& doc, std::size_t matchIndex);

// Selects the first case-insensitive occurrence of `matchedText` in the paragraph, within the
// text run its start falls in (up to the hit's end or the run's end, whichever comes first).
// Nothing when the paragraph does not exist.
std::optional<SearchHitTarget> selectSearchHit(Editor& editor, std::size_t matchIndex, std::string_view matchedText);

}  // namespace penlore::editor
