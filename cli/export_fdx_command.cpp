/*
 * Passes its arguments to the shared export command, choosing the Fdx format.
 */
#include "cli/commands.h"
#include "interchange/script_file.h"

namespace penlore::cli {

int runExportFdx(const Args& args) { return runExportCommand(args, interchange::ScriptFormat::Fdx, false); }

}  // namespace penlore::cli
