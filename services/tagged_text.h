#pragma once
// The line-tagged text the writing assistant exchanges with the model: one screenplay element
// per line, "[TAG] content". The open script is sent in this form as context, and the model's
// answer is read back from it, tolerating what models really return (prose around the lines,
// unknown tags, blank lines, a cut-off ending).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/element_type.h"

namespace penlore::editor {
class Document;
}

namespace penlore::services {

struct GeneratedElement {
  editor::ElementType type = editor::ElementType::Action;
  std::string content;
  bool operator==(const GeneratedElement&) const = default;
};

// "HEADING", "ACTION", "PAREN", ... as written.
std::string_view tagOfElementType(editor::ElementType type);
// The element type a tag reads as (PARENTHETICAL is accepted beside PAREN); none for others.
std::optional<editor::ElementType> elementTypeOfTag(std::string_view tag);

// Every screenplay element with non-blank text, one tagged line each (an unknown type counts as
// ACTION), joined by line feeds.
std::string documentToTaggedText(const editor::Document& doc);
// The same from a stored document; the empty text (and a log line) when it cannot be read.
std::string storedContentToTaggedText(std::string_view content);
std::string elementsToTaggedText(const std::vector<GeneratedElement>& elements);

// The scenes of a tagged text: each starts at a line beginning with "[HEADING]" and runs up to
// the next one; lines before the first heading are dropped.
std::vector<std::string> splitIntoScenes(std::string_view tagged);

struct ParsedAnswer {
  std::vector<GeneratedElement> elements;
  // What the check found (logged as "[AI] Validation issues:"); the elements are used as they are.
  std::vector<std::string> issues;
};
ParsedAnswer parseTaggedAnswer(std::string_view answer);

}  // namespace penlore::services
