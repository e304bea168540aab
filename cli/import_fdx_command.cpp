/*
 * Converts one FDX file to stored-document content and prints it with a newline, or reports the
 * importer's own error message.
 */
#include "cli/commands.h"
#include "cli/io.h"
#include "interchange/fdx_reader.h"

namespace penlore::cli {

int runImportFdx(const Args& args) {
  if (args.size() != 1) return fail("import-fdx needs one FILE (see --help)");
  auto result = interchange::importFdxFile(args[0]);
  if (!result.success) return fail(result.error.message);
  return writeStandardOutput(result.content + "\n");
}

}  // namespace penlore::cli
