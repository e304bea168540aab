#include "cli/commands.h"

namespace penlore::cli {

const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"reformat", "reformat < DOC.json",
       "Read a stored document on standard input and write its stored form on standard output.",
       nullptr, runReformat},
      {"convert", "convert IN OUT [--title-page FILE.json]",
       "Convert between .fountain, .fdx and .json (stored document); .pdf as output only.",
       "    The title page comes from FILE.json (its seven fields) or from the Fountain file's own.\n"
       "    Nothing is written when the conversion fails.",
       runConvert},
      {"export-fountain", "export-fountain DOC [--title-page FILE.json]",
       "Write the Fountain text of a stored document on standard output.", nullptr, runExportFountain},
      {"export-fdx", "export-fdx DOC [--title-page FILE.json]",
       "Write the Final Draft (FDX) text of a stored document on standard output.", nullptr, runExportFdx},
      {"export-pdf", "export-pdf DOC OUT.pdf [--title-page FILE.json]",
       "Write the screenplay PDF of a stored document.", nullptr, runExportPdf},
      {"import-fdx", "import-fdx FILE", "Read a Final Draft (FDX) file; the stored document on standard output.",
       nullptr, runImportFdx},
      {"stats", "stats DOC [--script-id ID]", "Script statistics of a stored document, as JSON.",
       "    Scenes, characters and locations are extracted from the document for script ID.", runStats},
      {"page-starts", "page-starts DOC", "The page view's page starts of a stored document, as JSON.",
       nullptr, runPageStarts},
  };
  return table;
}

}  // namespace penlore::cli
