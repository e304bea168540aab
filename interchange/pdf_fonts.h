#pragma once
// Where the faces of a PDF come from. Fonts are found through fontconfig, as any installed
// program finds them: JetBrains Mono by its family name, and for the characters it lacks
// (Chinese, Arabic, Hebrew, ...) whichever installed face the configuration offers for them.

#include <filesystem>
#include <memory>

#include "common/result.h"

struct _FcConfig;

namespace penlore::interchange {

class PdfFontSource {
 public:
  // The user's own fontconfig setup.
  static PdfFontSource system();
  // The folders and rules of one fontconfig configuration file, for a private set of fonts.
  static common::Result<PdfFontSource> fromConfigFile(const std::filesystem::path& file);

  // The configuration to search; nullptr stands for fontconfig's current (system) one.
  _FcConfig* config() const { return config_.get(); }

 private:
  std::shared_ptr<_FcConfig> config_;
};

}  // namespace penlore::interchange
