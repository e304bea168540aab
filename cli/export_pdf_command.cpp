/*
 * Passes its arguments to the shared export command, choosing the Pdf format.
 */
#include "cli/commands.h"
#include "interchange/script_file.h"

namespace penlore::cli {

int runExportPdf(const Args& args) { return runExportCommand(args, interchange::ScriptFormat::Pdf, true); }

}  // namespace penlore::cli
