#include "interchange/pdf_text.h"

#include <pango/pangocairo.h>

#include <strings.h>

#include <array>
#include <map>
#include <utility>
#include <vector>

#include "common/log.h"

namespace penlore::interchange {

namespace {

constexpr const char* kPrimaryFamily = "JetBrains Mono";
// The system's monospace face takes over when JetBrains Mono is not installed; fontconfig adds
// the faces of other scripts behind both.
constexpr const char* kFamilies = "JetBrains Mono,monospace";

template <typename T>
struct GObjectUnref {
  void operator()(T* object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

struct FontDescriptionFree {
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;

FontDescriptionPtr describe(PdfFace face) {
  FontDescriptionPtr d(pango_font_description_from_string(kFamilies));
  const bool bold = face == PdfFace::Bold || face == PdfFace::BoldItalic;
  const bool italic = face == PdfFace::Italic || face == PdfFace::BoldItalic;
  pango_font_description_set_weight(d.get(), bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d.get(), italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return d;
}

// Lines in scripts that need no shaping (Latin and its punctuation), all of whose characters the
// first face has, come out of Pango as that face's glyphs one after the other; they are drawn so
// directly. That is most of a screenplay, and several times faster than itemizing and shaping.
constexpr gunichar kDirectLimit = 0x20AD;

bool needsNoShaping(gunichar c) {
  return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0x24F && c != 0xAD) || (c >= 0x2010 && c <= 0x2027) ||
         (c >= 0x2030 && c <= 0x205E) || c == 0x20AC;
}

// The face fontconfig puts first for a description, at one size.
struct FirstFace {
  GObjectPtr<PangoFont> font;
  cairo_scaled_font_t* scaled = nullptr;  // belongs to the font
  std::vector<bool> has;  // for the characters drawn directly

  bool drawsDirectly(std::string_view text) const {
    const char* end = text.data() + text.size();
    for (const char* p = text.data(); p < end; p = g_utf8_next_char(p)) {
      const gunichar c = g_utf8_get_char(p);
      if (!needsNoShaping(c) || !has[c]) return false;
    }
    return true;
  }
};

// A line as Pango itemizes and shapes it (font fallback, bidi, shaping): its runs in visual order.
// What a Pango layout does for one line, without the line-breaking analysis a single line never
// needs, which is most of a layout's time.
struct ShapedLine {
  struct Run {
    PangoItem* item;
    PangoGlyphString* glyphs;
  };
  std::string source;  // the line as given
  std::string text;    // what is shaped: the line without its control characters
  std::vector<Run> runs;
  double width = 0;

  ShapedLine() = default;
  ShapedLine(const ShapedLine&) = delete;
  ShapedLine& operator=(const ShapedLine&) = delete;
  ~ShapedLine() { clear(); }

  void clear() {
    for (const Run& run : runs) {
      pango_glyph_string_free(run.glyphs);
      pango_item_free(run.item);
    }
    runs.clear();
    source.clear();
    text.clear();
    width = 0;
  }

  void shape(PangoContext* context, PangoAttrList* attributes, std::string_view line) {
    clear();
    source.assign(line);
    // Controls have no printed form, and Pango's itemizer does not take a NUL inside the text.
    const char* end = line.data() + line.size();
    for (const char* p = line.data(); p < end; p = g_utf8_next_char(p)) {
      const gunichar c = g_utf8_get_char(p);
      if (!g_unichar_iscntrl(c)) text.append(p, g_utf8_next_char(p) - p);
    }
    const int length = static_cast<int>(text.size());
    // The line's own direction comes from its first strong letter (left to right when it has none),
    // so a Hebrew line holding an English word still reads right to left.
    GList* logical =
        pango_itemize_with_base_dir(context, PANGO_DIRECTION_WEAK_LTR, text.c_str(), 0, length, attributes, nullptr);
    GList* visual = pango_reorder_items(logical);  // the same items, in the order they are drawn
    g_list_free(logical);
    for (GList* l = visual; l; l = l->next) {
      auto* item = static_cast<PangoItem*>(l->data);
      PangoGlyphString* glyphs = pango_glyph_string_new();
      pango_shape_with_flags(text.c_str() + item->offset, item->length, text.c_str(), length, &item->analysis,
                             glyphs, PANGO_SHAPE_NONE);
      runs.push_back({item, glyphs});
      width += static_cast<double>(pango_glyph_string_get_width(glyphs)) / PANGO_SCALE;
    }
    g_list_free(visual);
  }
};

}  // namespace

struct PdfTextPainter::Pango {
  explicit Pango(PdfFontSource::Lease lease) : lease(std::move(lease)), map(this->lease.map()) {}

  PdfFontSource::Lease lease;  // first, so it is given back after everything made from the map
  PangoFontMap* map;
  cairo_t* cr = nullptr;
  GObjectPtr<PangoContext> context;
  PangoAttrList* attributes = nullptr;
  std::array<FontDescriptionPtr, 4> faces;
  std::map<std::pair<int, double>, FirstFace> firstFaces;
  const FirstFace* first = nullptr;  // of the current face and size
  int face = -1;
  double size = 0;
  ShapedLine shaped;  // the last line shaped, so a width after drawing needs no second shaping

  ~Pango() {
    if (attributes) pango_attr_list_unref(attributes);
  }

  // Null when fontconfig has no face at all.
  const FirstFace* firstFace(int index, double points) {
    auto [it, added] = firstFaces.try_emplace({index, points});
    FirstFace& f = it->second;
    if (!added) return f.font ? &f : nullptr;
    PangoFontDescription* d = faces[index].get();
    pango_font_description_set_absolute_size(d, points * PANGO_SCALE);
    f.font.reset(pango_font_map_load_font(map, context.get(), d));
    if (!f.font || !PANGO_IS_CAIRO_FONT(f.font.get())) {
      f.font.reset();
      return nullptr;
    }
    f.scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(f.font.get()));
    f.has.assign(kDirectLimit, false);
    for (gunichar c = 0; c < kDirectLimit; ++c)
      if (needsNoShaping(c)) f.has[c] = pango_font_has_char(f.font.get(), c);
    return f.scaled ? &f : nullptr;
  }

  const ShapedLine& shape(std::string_view text) {
    if (shaped.source != text) shaped.shape(context.get(), attributes, text);
    return shaped;
  }
};

common::Result<std::unique_ptr<PdfTextPainter>> PdfTextPainter::create(cairo_t* cr, const PdfFontSource& fonts) {
  using R = common::Result<std::unique_ptr<PdfTextPainter>>;
  auto p = std::make_unique<Pango>(fonts.lease());
  if (!p->map) return R::failure("Failed to start the font engine");
  p->cr = cr;
  p->context.reset(pango_font_map_create_context(p->map));
  pango_cairo_update_context(cr, p->context.get());
  // The page grid counts in exact advances (7.2 pt a cell at 12 pt), never rounded to whole points.
  pango_context_set_round_glyph_positions(p->context.get(), FALSE);
  for (int i = 0; i < 4; ++i) p->faces[i] = describe(static_cast<PdfFace>(i));

  const FirstFace* regular = p->firstFace(0, 12);  // any size tells the family
  if (!regular) return R::failure("No font is installed to draw the PDF with");
  FontDescriptionPtr found(pango_font_describe(regular->font.get()));
  const char* family = pango_font_description_get_family(found.get());
  if (!family || strcasecmp(family, kPrimaryFamily) != 0)
    common::logWarning(std::string("[ScriptExport] JetBrains Mono is not installed; the PDF is drawn in ") +
                       (family ? family : "another font") + " instead");

  // Text is printed as typed: no programming ligatures ("->", "==") where JetBrains Mono has them,
  // as on the lines drawn directly.
  p->attributes = pango_attr_list_new();
  pango_attr_list_insert(p->attributes, pango_attr_font_features_new("calt 0"));
  return std::unique_ptr<PdfTextPainter>(new PdfTextPainter(std::move(p)));
}

PdfTextPainter::PdfTextPainter(std::unique_ptr<Pango> pango) : pango_(std::move(pango)) {}

PdfTextPainter::~PdfTextPainter() = default;

void PdfTextPainter::useFace(PdfFace face, double size) {
  const int index = static_cast<int>(face);
  if (index == pango_->face && size == pango_->size) return;
  pango_->first = pango_->firstFace(index, size);
  PangoFontDescription* d = pango_->faces[index].get();
  pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
  pango_context_set_font_description(pango_->context.get(), d);
  pango_->face = index;
  pango_->size = size;
  pango_->shaped.clear();
}

double PdfTextPainter::width(std::string_view text) {
  if (pango_->first && pango_->first->drawsDirectly(text)) {
    const std::string terminated(text);
    cairo_text_extents_t extents;
    cairo_scaled_font_text_extents(pango_->first->scaled, terminated.c_str(), &extents);
    return extents.x_advance;
  }
  return pango_->shape(text).width;
}

void PdfTextPainter::left(std::string_view text, double x, double y) {
  if (text.empty()) return;
  if (pango_->first && pango_->first->drawsDirectly(text)) {
    const std::string terminated(text);
    cairo_move_to(pango_->cr, x, y);
    cairo_set_scaled_font(pango_->cr, pango_->first->scaled);
    cairo_show_text(pango_->cr, terminated.c_str());
    return;
  }
  const ShapedLine& line = pango_->shape(text);
  for (const auto& run : line.runs) {
    cairo_move_to(pango_->cr, x, y);
    PangoGlyphItem glyphItem{run.item, run.glyphs, 0, 0, 0};
    pango_cairo_show_glyph_item(pango_->cr, line.text.c_str(), &glyphItem);
    x += static_cast<double>(pango_glyph_string_get_width(run.glyphs)) / PANGO_SCALE;
  }
}

void PdfTextPainter::centred(std::string_view text, double centre, double y) {
  left(text, centre - width(text) / 2, y);
}

void PdfTextPainter::rightAligned(std::string_view text, double right, double y) {
  left(text, right - width(text), y);
}

void PdfTextPainter::underline(double x, double y, double w) {
  cairo_set_line_width(pango_->cr, 0.5);
  cairo_move_to(pango_->cr, x, y + 2);
  cairo_line_to(pango_->cr, x + w, y + 2);
  cairo_stroke(pango_->cr);
}

}  // namespace penlore::interchange
