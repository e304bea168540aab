#include "cli/commands.h"
#include "cli/io.h"
#include "common/key_value_store.h"
#include "editor/text_to_document.h"

namespace penlore::cli {

int runImportFountain(const Args& args) {
  if (args.size() != 1) return fail("import-fountain needs one FILE (see --help)");
  auto text = common::readFile(args[0]);
  if (!text) return fail("Failed to read file: " + text.errorMessage());
  writeStandardOutput(editor::textToDocument(*text) + "\n");
  return 0;
}

}  // namespace penlore::cli
