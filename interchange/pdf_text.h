#pragma once
// Draws single lines of text on a cairo context through Pango: each line is shaped in JetBrains
// Mono, with fontconfig's fallback faces for the characters it lacks, and runs in the direction
// of its script. A painter holds its font source's lease while it lives (see pdf_fonts.h).

#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"
#include "interchange/pdf_fonts.h"

typedef struct _cairo cairo_t;

namespace penlore::interchange {

enum class PdfFace { Regular, Bold, Italic, BoldItalic };

class PdfTextPainter {
 public:
  // Fails when the fonts offer no face at all. When JetBrains Mono is missing the system's
  // monospace face stands in for it, and a warning says so.
  static common::Result<std::unique_ptr<PdfTextPainter>> create(cairo_t* cr, const PdfFontSource& fonts);
  ~PdfTextPainter();
  PdfTextPainter(const PdfTextPainter&) = delete;
  PdfTextPainter& operator=(const PdfTextPainter&) = delete;

  void useFace(PdfFace face, double size);
  // The advance of the text in the current face.
  double width(std::string_view text);
  // The line's left edge at x, its baseline at y (a right-to-left line reads leftwards from its
  // right end). Every position is in points; invalid UTF-8 must be mended before.
  void left(std::string_view text, double x, double y);
  void centred(std::string_view text, double centre, double y);
  void rightAligned(std::string_view text, double right, double y);
  // A 0.5 pt rule 2 pt below the baseline.
  void underline(double x, double y, double width);

 private:
  struct Pango;
  explicit PdfTextPainter(std::unique_ptr<Pango> pango);
  std::unique_ptr<Pango> pango_;
};

}  // namespace penlore::interchange
