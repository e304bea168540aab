/*
 * Turns a document into PDF bytes: its paragraphs are laid out into sheets first, then drawn page
 * by page onto a cairo surface that streams its output into a string. Stored text enters through
 * pdfOfContent, which parses it and passes the document to renderScreenplayPdf. One painter draws
 * the title page and all the sheets, so the face it was last given carries over until the next
 * useFace. The string holds a complete PDF only once the surface has been finished.
 */
#include "interchange/pdf_writer.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <memory>

#include "common/log.h"
#include "common/unicode_text.h"
#include "common/utf8.h"
#include "editor/page_metrics.h"
#include "interchange/export_content.h"
#include "interchange/pdf_layout.h"
#include "interchange/pdf_text.h"
#include "interchange/text_utils.h"

namespace penlore::interchange {

namespace {

namespace geo = editor::page_geometry;
using editor::format_bits::kBold;
using editor::format_bits::kItalic;
using editor::format_bits::kUnderline;

// Cairo hands over the PDF in chunks, the last of them while the surface is being finished, so the
// string behind `closure` must outlive the surface.
cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The painter steps through text character by character and needs well-formed UTF-8; only text
// that fails the check takes the round trip through UTF-16.
std::string validText(std::string_view text) {
  if (common::isValidUtf8(text)) return std::string(text);
  return common::utf16ToUtf8(common::utf8ToUtf16(text));
}

// Underline is no face of its own: bold, italic and underline together give BoldItalic, and the
// rule is drawn separately.
PdfFace faceOf(std::int64_t format) {
  const bool bold = format & kBold, italic = format & kItalic;
  return bold && italic ? PdfFace::BoldItalic : bold ? PdfFace::Bold : italic ? PdfFace::Italic : PdfFace::Regular;
}

constexpr double kCentre = geo::kPageWidth / 2;

// Baselines are in points from the top, and an absent field leaves no gap. With both writtenBy and
// author they fall at 325.2 and 349.2, and basedOn at 385.2; without writtenBy, author moves up to
// 325.2.
void drawTitlePage(PdfTextPainter& paint, const TitlePage& page) {
  paint.useFace(PdfFace::Bold, 24);
  paint.centred(common::toUpperCase(validText(page.title)), kCentre, 277.2);
  paint.useFace(PdfFace::Regular, 12);
  double y = 325.2;
  if (!page.writtenBy.empty()) {
    paint.centred(validText(page.writtenBy), kCentre, y);
    y += 24;
  }
  if (!page.author.empty()) {
    paint.centred(validText(page.author), kCentre, y);
    y += 24;
  }
  if (!page.basedOn.empty()) {
    y += 12;
    paint.centred(validText(page.basedOn), kCentre, y);
  }
  if (!page.contactInfo.empty()) {
    double cy = 648;
    for (auto line : splitLines(page.contactInfo)) {
      paint.left(validText(line), 108, cy);
      cy += 12;
    }
  }
  y = 648;
  if (!page.draftDate.empty()) {
    paint.rightAligned(validText(page.draftDate), 540, y);
    y += 12;
  }
  if (!page.copyright.empty()) paint.rightAligned(validText(page.copyright), 540, y);
  paint.useFace(PdfFace::Regular, 12);
}

}  // namespace

common::Result<std::string> renderScreenplayPdf(const editor::Document& doc, const TitlePage* titlePage,
                                                const PdfFontSource& fonts, const PdfProgress& progress) {
  auto paragraphs = exportParagraphs(doc);
  if (paragraphs.empty()) return common::Result<std::string>::failure("No content to export");
  const auto sheets = placePages(paginate(paragraphs));

  std::string pdf;
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(appendToString, &pdf, geo::kPageWidth, geo::kPageHeight);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "Penlore");
  if (titlePage && !titlePage->title.empty())
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, validText(titlePage->title).c_str());
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0, 0, 0);
  auto painter = PdfTextPainter::create(cr, fonts);
  if (!painter) {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return common::Result<std::string>::failure(painter.errorMessage());
  }
  PdfTextPainter& paint = **painter;
  paint.useFace(PdfFace::Regular, geo::kFontSize);

  // The title alone decides: an author or contact without one gives no title page. Three sheets
  // behind a title page report 1 of 4 up to 4 of 4.
  const bool hasTitlePage = titlePage && !titlePage->title.empty();
  const int total = static_cast<int>(sheets.size()) + (hasTitlePage ? 1 : 0);
  int done = 0;
  auto pageDone = [&] {
    if (progress) progress(++done, total);
  };
  if (hasTitlePage) {
    drawTitlePage(paint, *titlePage);
    cairo_show_page(cr);
    pageDone();
  }
  for (const auto& sheet : sheets) {
    for (const auto& line : sheet.lines) {
      const std::string text = validText(line.text);
      paint.useFace(faceOf(line.format), geo::kFontSize);
      paint.left(text, line.x, line.y);
      // Measured while the line's own face is still set; a line that needed shaping is not shaped
      // again for this.
      if (line.format & kUnderline) paint.underline(line.x, line.y, paint.width(text));
    }
    // The last line may have left a bold or italic face, hence the reset. Numbers come from the
    // layout, so a title page does not shift them.
    if (sheet.number >= 2) {
      paint.useFace(PdfFace::Regular, geo::kFontSize);
      paint.rightAligned(std::to_string(sheet.number) + ".", geo::kPageNumberRight, geo::kPageNumberBaseline);
    }
    cairo_show_page(cr);
    pageDone();
  }
  cairo_destroy(cr);
  // Finishing writes out the rest of the PDF, so the status is read after it to cover those writes
  // too, and before the surface is released.
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS)
    return common::Result<std::string>::failure(std::string("Failed to write PDF: ") + cairo_status_to_string(status));
  return pdf;
}

common::Result<std::string> pdfOfContent(std::string_view content, const TitlePage* titlePage,
                                         const PdfProgress& progress) {
  ExportContent read = readExportContent(content);
  // The parser's message goes to the log only; the caller gets the same error as for text holding
  // no document.
  if (read.status == ExportContent::Status::Unreadable) {
    common::logError("[ScriptExport] Error parsing content for PDF export: " + read.error);
    return common::Result<std::string>::failure("No content to export");
  }
  if (read.status == ExportContent::Status::NoDocument)
    return common::Result<std::string>::failure("No content to export");
  return renderScreenplayPdf(read.document, titlePage, PdfFontSource::system(), progress);
}

}  // namespace penlore::interchange
