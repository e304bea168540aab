#include "interchange/pdf_fonts.h"

#include <fontconfig/fontconfig.h>

namespace penlore::interchange {

PdfFontSource PdfFontSource::system() { return PdfFontSource(); }

common::Result<PdfFontSource> PdfFontSource::fromConfigFile(const std::filesystem::path& file) {
  std::shared_ptr<FcConfig> config(FcConfigCreate(), FcConfigDestroy);
  if (!config) return common::Result<PdfFontSource>::failure("Failed to create a font configuration");
  const auto* name = reinterpret_cast<const FcChar8*>(file.c_str());
  if (!FcConfigParseAndLoad(config.get(), name, FcTrue) || !FcConfigBuildFonts(config.get()))
    return common::Result<PdfFontSource>::failure("Failed to read the font configuration " + file.string());
  PdfFontSource source;
  source.config_ = std::move(config);
  return source;
}

}  // namespace penlore::interchange
