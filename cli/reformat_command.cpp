/*
 * Reads a stored document from standard input and writes it back in the serializer's form, adding
 * no newline of its own.
 */
#include "cli/commands.h"
#include "cli/io.h"
#include "editor/stored_form.h"

namespace penlore::cli {

int runReformat(const Args& args) {
  if (!args.empty()) return fail("reformat takes no arguments; the document comes on standard input");
  auto doc = editor::readStoredDocument(readStandardInput());
  if (!doc) return fail("the document does not load: " + doc.errorMessage());
  return writeStandardOutput(editor::writeStoredDocument(*doc));
}

}  // namespace penlore::cli
