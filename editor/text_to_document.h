#pragma once
// Plain screenplay text (Fountain notation, as far as the program reads it) to a document:
// scene headings, transitions, centred lines, character cues with their speech, title-page key
// lines and action, with *, ** , *** and _ emphasis turned into format bits. Used by Fountain
// import and by the first-run sample project; it never touches an open editor.

#include <string>
#include <string_view>

#include "editor/document.h"

namespace penlore::editor {

// The document for the text. Every block has direction null, no alignment and indent 0; a text
// with no elements gives a root without children.
Document textToDocumentTree(std::string_view text);

// The stored form of textToDocumentTree(text).
std::string textToDocument(std::string_view text);

}  // namespace penlore::editor
