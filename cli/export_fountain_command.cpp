/*
 * Passes its arguments to the shared export command, choosing the Fountain format.
 */
#include "cli/commands.h"
#include "interchange/script_file.h"

namespace penlore::cli {

int runExportFountain(const Args& args) { return runExportCommand(args, interchange::ScriptFormat::Fountain, false); }

}  // namespace penlore::cli
