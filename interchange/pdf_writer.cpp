#include "interchange/pdf_writer.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "common/key_value_store.h"
#include "common/log.h"
#include "common/unicode_text.h"
#include "common/utf8.h"
#include "editor/page_metrics.h"
#include "interchange/export_content.h"
#include "interchange/pdf_layout.h"
#include "interchange/text_utils.h"

namespace penlore::interchange {

namespace {

namespace geo = editor::page_geometry;
using editor::format_bits::kBold;
using editor::format_bits::kItalic;
using editor::format_bits::kUnderline;

enum Face { kRegular, kBoldFace, kItalicFace, kBoldItalicFace };
constexpr const char* kFaceFiles[] = {"JetBrainsMono-Regular.ttf", "JetBrainsMono-Bold.ttf",
                                      "JetBrainsMono-Italic.ttf", "JetBrainsMono-BoldItalic.ttf"};

// The four faces, read once per run and shared by every export. The FreeType faces live as long
// as the process; cairo keeps its own reference to each font face.
struct FontFamily {
  FT_Library library = nullptr;
  std::array<std::string, 4> bytes;
  std::array<cairo_font_face_t*, 4> faces{};
};

std::mutex gFontMutex;

// By folder. Never destroyed: cairo may keep the faces in its caches until the process ends.
std::map<std::filesystem::path, FontFamily*>& fontCache() {
  static auto* cache = new std::map<std::filesystem::path, FontFamily*>();
  return *cache;
}

common::Result<FontFamily*> loadFonts() {
  std::lock_guard lock(gFontMutex);
  const auto dir = pdfFontDirectory();
  auto& cache = fontCache();
  if (auto it = cache.find(dir); it != cache.end()) return it->second;
  auto family = std::make_unique<FontFamily>();
  for (int i = 0; i < 4; ++i) {
    auto bytes = common::readFile(dir / kFaceFiles[i]);
    if (!bytes) return common::Result<FontFamily*>::failure(bytes.errorMessage());
    family->bytes[i] = std::move(bytes).value();
  }
  if (FT_Init_FreeType(&family->library) != 0)
    return common::Result<FontFamily*>::failure("Failed to start the font engine");
  for (int i = 0; i < 4; ++i) {
    FT_Face face = nullptr;
    const auto& data = family->bytes[i];
    if (FT_New_Memory_Face(family->library, reinterpret_cast<const FT_Byte*>(data.data()),
                           static_cast<FT_Long>(data.size()), 0, &face) != 0) {
      return common::Result<FontFamily*>::failure(std::string("Failed to read font file ") +
                                                  (dir / kFaceFiles[i]).string());
    }
    family->faces[i] = cairo_ft_font_face_create_for_ft_face(face, 0);
  }
  FontFamily* loaded = family.release();
  cache[dir] = loaded;
  return loaded;
}

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

std::string validText(std::string_view text) {
  if (common::isValidUtf8(text)) return std::string(text);
  return common::utf16ToUtf8(common::utf8ToUtf16(text));
}

class Painter {
 public:
  Painter(cairo_t* cr, const FontFamily& fonts) : cr_(cr), fonts_(fonts) {}

  void useFace(Face face, double size) {
    if (face == face_ && size == size_) return;
    cairo_set_font_face(cr_, fonts_.faces[face]);
    cairo_set_font_size(cr_, size);
    face_ = face;
    size_ = size;
  }

  double width(const std::string& text) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, text.c_str(), &extents);
    return extents.x_advance;
  }

  void left(const std::string& text, double x, double y) {
    if (text.empty()) return;
    cairo_move_to(cr_, x, y);
    cairo_show_text(cr_, text.c_str());
  }
  void centred(const std::string& text, double y) { left(text, geo::kPageWidth / 2 - width(text) / 2, y); }
  void rightAligned(const std::string& text, double right, double y) { left(text, right - width(text), y); }

  void underline(double x, double y, double w) {
    cairo_set_line_width(cr_, 0.5);
    cairo_move_to(cr_, x, y + 2);
    cairo_line_to(cr_, x + w, y + 2);
    cairo_stroke(cr_);
  }

 private:
  cairo_t* cr_;
  const FontFamily& fonts_;
  int face_ = -1;
  double size_ = 0;
};

Face faceOf(std::int64_t format) {
  const bool bold = format & kBold, italic = format & kItalic;
  return bold && italic ? kBoldItalicFace : bold ? kBoldFace : italic ? kItalicFace : kRegular;
}

void drawTitlePage(Painter& paint, const TitlePage& page) {
  paint.useFace(kBoldFace, 24);
  paint.centred(common::toUpperCase(validText(page.title)), 277.2);
  paint.useFace(kRegular, 12);
  double y = 325.2;
  if (!page.writtenBy.empty()) {
    paint.centred(validText(page.writtenBy), y);
    y += 24;
  }
  if (!page.author.empty()) {
    paint.centred(validText(page.author), y);
    y += 24;
  }
  if (!page.basedOn.empty()) {
    y += 12;
    paint.centred(validText(page.basedOn), y);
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
  paint.useFace(kRegular, 12);
}

}  // namespace

std::filesystem::path pdfFontDirectory() {
  if (const char* dir = std::getenv("PENLORE_FONT_DIR"); dir && *dir) return dir;
  return "/usr/share/fonts/truetype/jetbrains-mono";
}

common::Result<std::string> renderScreenplayPdf(const editor::Document& doc, const TitlePage* titlePage) {
  auto paragraphs = exportParagraphs(doc);
  if (paragraphs.empty()) return common::Result<std::string>::failure("No content to export");
  auto fonts = loadFonts();
  if (!fonts) return common::Result<std::string>::failure(fonts.errorMessage());
  const auto sheets = placePages(paginate(paragraphs));

  std::string pdf;
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(appendToString, &pdf, geo::kPageWidth, geo::kPageHeight);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "Penlore");
  if (titlePage && !titlePage->title.empty())
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, validText(titlePage->title).c_str());
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0, 0, 0);
  Painter paint(cr, **fonts);
  paint.useFace(kRegular, geo::kFontSize);

  const bool hasTitlePage = titlePage && !titlePage->title.empty();
  if (hasTitlePage) {
    drawTitlePage(paint, *titlePage);
    cairo_show_page(cr);
  }
  for (const auto& sheet : sheets) {
    for (const auto& line : sheet.lines) {
      const std::string text = validText(line.text);
      paint.useFace(faceOf(line.format), geo::kFontSize);
      paint.left(text, line.x, line.y);
      if (line.format & kUnderline) paint.underline(line.x, line.y, paint.width(text));
    }
    if (sheet.number >= 2) {
      paint.useFace(kRegular, geo::kFontSize);
      paint.rightAligned(std::to_string(sheet.number) + ".", geo::kPageNumberRight, geo::kPageNumberBaseline);
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS)
    return common::Result<std::string>::failure(std::string("Failed to write PDF: ") + cairo_status_to_string(status));
  return pdf;
}

common::Result<std::string> pdfOfContent(std::string_view content, const TitlePage* titlePage) {
  ExportContent read = readExportContent(content);
  if (read.status == ExportContent::Status::Unreadable) {
    common::logError("[ScriptExport] Error parsing content for PDF export: " + read.error);
    return common::Result<std::string>::failure("No content to export");
  }
  if (read.status == ExportContent::Status::NoDocument)
    return common::Result<std::string>::failure("No content to export");
  return renderScreenplayPdf(read.document, titlePage);
}

}  // namespace penlore::interchange
