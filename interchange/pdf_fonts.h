#pragma once
// Where the faces of a PDF come from. Fonts are found through fontconfig, as any installed
// program finds them: JetBrains Mono by its family name, and for the characters it lacks
// (Chinese, Arabic, Hebrew, ...) whichever installed face the configuration offers for them.
//
// A source keeps one Pango font map, so each face is looked up and read once per run. Pango's
// objects are not thread-safe: exports drawing from one source take turns with its font map
// (an export holds a lease for as long as it draws); exports from different sources share only
// fontconfig's configuration objects, which are.

#include <filesystem>
#include <memory>
#include <mutex>

#include "common/result.h"

typedef struct _PangoFontMap PangoFontMap;

namespace penlore::interchange {

class PdfFontSource {
 public:
  // The user's own fontconfig setup; the same source for the whole run.
  static PdfFontSource system();
  // The folders and rules of one fontconfig configuration file, for a private set of fonts.
  static common::Result<PdfFontSource> fromConfigFile(const std::filesystem::path& file);

  struct State;

  // The font map for one export's use; the next lease of this source waits until it is gone.
  class Lease {
   public:
    explicit Lease(State& state);
    // Null when the font engine could not start.
    PangoFontMap* map() const { return map_; }

   private:
    std::unique_lock<std::mutex> lock_;
    PangoFontMap* map_ = nullptr;
  };
  Lease lease() const { return Lease(*state_); }

 private:
  explicit PdfFontSource(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace penlore::interchange
