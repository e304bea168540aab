/*
 * Makes the Pango font maps that text is drawn with, one for each source and not before the first
 * lease asks for it. Copies of a source point to the same State, so they share its map and its
 * mutex. A lease keeps that mutex locked while it lives, which leaves the map to one holder at a
 * time.
 */
#include "interchange/pdf_fonts.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

namespace penlore::interchange {

struct PdfFontSource::State {
  std::shared_ptr<FcConfig> config;  // null for fontconfig's current one
  std::mutex mutex;
  PangoFontMap* map = nullptr;  // made on first use, under the mutex

  ~State() {
    if (map) g_object_unref(map);
  }
};

// The lock is taken before the map is looked at, so two first users cannot both make one. A thread
// must not take a second lease of a source while it holds one: the mutex is not recursive.
PdfFontSource::Lease::Lease(State& state) : lock_(state.mutex) {
  if (!state.map) {
    state.map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (state.map && state.config) pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(state.map), state.config.get());
  }
  map_ = state.map;
}

PdfFontSource PdfFontSource::system() {
  // Never destroyed: fonts of its map may sit in cairo's caches until the process ends.
  static auto* shared = new std::shared_ptr<State>(std::make_shared<State>());
  return PdfFontSource(*shared);
}

common::Result<PdfFontSource> PdfFontSource::fromConfigFile(const std::filesystem::path& file) {
  std::shared_ptr<FcConfig> config(FcConfigCreate(), FcConfigDestroy);
  if (!config) return common::Result<PdfFontSource>::failure("Failed to create a font configuration");
  const auto* name = reinterpret_cast<const FcChar8*>(file.c_str());
  if (!FcConfigParseAndLoad(config.get(), name, FcTrue) || !FcConfigBuildFonts(config.get()))
    return common::Result<PdfFontSource>::failure("Failed to read the font configuration " + file.string());
  auto state = std::make_shared<State>();
  state->config = std::move(config);
  return PdfFontSource(std::move(state));
}

}  // namespace penlore::interchange
