#pragma once
// Fountain text of a screenplay document, optionally opened by its title page.

#include <string>
#include <string_view>

#include "common/result.h"
#include "editor/document.h"
#include "interchange/title_page.h"

namespace penlore::interchange {

// "Title: ...", "Credit: ...", ... "Contact:" with indented lines, then a blank line; empty when
// no field is filled.
std::string fountainTitlePageBlock(const TitlePage& page);

// The Fountain text of a document. A line break inside an element starts a new line of the
// element in dialogue, action and other multi-line elements (blank lines left out, since they
// would end the element), and is a space in the one-line ones (headings, subheadings, cues,
// parentheticals, transitions), so the text reads back as elements of the same type.
std::string documentToFountain(const editor::Document& doc, const TitlePage* titlePage);

// The same from stored document text; fails with "Failed to convert script to Fountain format"
// for text that is not a stored document.
common::Result<std::string> fountainTextOfContent(std::string_view content,
                                                  const TitlePage* titlePage);

}  // namespace penlore::interchange
