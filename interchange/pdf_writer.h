#pragma once
// Draws a screenplay as a US Letter PDF in JetBrains Mono (the four TrueType faces of the system
// font package, embedded as subsets): an optional title page, then the screenplay pages with
// their page numbers from page 2 on.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "editor/document.h"
#include "interchange/title_page.h"

namespace penlore::interchange {

// Where the JetBrains Mono files are: $PENLORE_FONT_DIR, else the system package's folder.
std::filesystem::path pdfFontDirectory();

// The PDF bytes of a document. Fails with "No content to export" when it has no screenplay
// element, or with the reading error of a font file that cannot be read.
common::Result<std::string> renderScreenplayPdf(const editor::Document& doc, const TitlePage* titlePage);

// The same from stored document text; unreadable or empty text has no content to export.
common::Result<std::string> pdfOfContent(std::string_view content, const TitlePage* titlePage);

}  // namespace penlore::interchange
