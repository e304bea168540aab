#pragma once
// Final Draft (FDX) text of a screenplay document, optionally with its title page. Formats are
// not written; a line break inside an element is written as a space, so the words on each side
// stay apart and the paragraph reads back as the same text.

#include <string>
#include <string_view>

#include "common/result.h"
#include "editor/document.h"
#include "interchange/title_page.h"

namespace penlore::interchange {

// "Scene Heading", "General", "Action", ... for an element type as stored.
std::string_view fdxParagraphType(std::string_view elementType);

// & < > " and ' as entities.
std::string escapeXml(std::string_view text);

std::string documentToFdx(const editor::Document* doc, const TitlePage* titlePage);

// From stored document text; fails with "Failed to convert script to FDX format" for text that is
// not a stored document.
common::Result<std::string> fdxTextOfContent(std::string_view content, const TitlePage* titlePage);

}  // namespace penlore::interchange
