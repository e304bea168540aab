#include "cli/commands.h"
#include "cli/io.h"

namespace penlore::cli {

// Filled in with the document model: load the stored form and write it back.
int runReformat(const Args&) { return fail("reformat: not available in this build"); }

}  // namespace penlore::cli
