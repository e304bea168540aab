#include "cli/commands.h"
#include "cli/io.h"
#include "editor/text_to_document.h"

namespace penlore::cli {

int runImportFountain(const Args& args) {
  if (args.size() != 1) return fail("import-fountain needs one FILE (see --help)");
  // Only regular files of a bounded size: a device or a pipe would never end.
  auto text = readInputFile(args[0]);
  if (!text) return fail("Failed to read file");
  return writeStandardOutput(editor::textToDocument(*text) + "\n");
}

}  // namespace penlore::cli
