#pragma once
// Draws a screenplay as a US Letter PDF in JetBrains Mono, with the system's fallback faces for the
// scripts it lacks (all embedded as subsets): an optional title page, then the screenplay pages
// with their page numbers from page 2 on.

#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "editor/document.h"
#include "interchange/pdf_fonts.h"
#include "interchange/title_page.h"

namespace penlore::interchange {

// Told after each page is drawn: pages done and pages in all (the title page counts).
using PdfProgress = std::function<void(int done, int total)>;

// The PDF bytes of a document. Fails with "No content to export" when it has no screenplay
// element, or when the fonts offer no face to draw with.
common::Result<std::string> renderScreenplayPdf(const editor::Document& doc, const TitlePage* titlePage,
                                                const PdfFontSource& fonts = PdfFontSource::system(),
                                                const PdfProgress& progress = {});

// The same from stored document text; unreadable or empty text has no content to export.
common::Result<std::string> pdfOfContent(std::string_view content, const TitlePage* titlePage,
                                         const PdfProgress& progress = {});

}  // namespace penlore::interchange
