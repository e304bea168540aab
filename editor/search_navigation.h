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

// Selects the first case-insensitive occurrence of `matchedText` in the paragraph, whole even
// when it runs across several text runs, and gives up a caret restore still waiting (the hit
// wins over the script's remembered caret). Nothing when the paragraph does not exist.
std::optional<SearchHitTarget> selectSearchHit(Editor& editor, std::size_t matchIndex, std::string_view matchedText);

}  // namespace penlore::editor
