#pragma once
// Reloading the whole workspace from the database as at start-up, for the records written
// behind the stores' backs (a backup import): the project tree, the preferences and the trash
// of the current user are read again, and the open script is opened again from its stored
// record (or, when it is gone, the start-up rule for the last active script applies). Pending
// edits of the open script are saved first.

#include <functional>

namespace penlore::workspace {

class AppInitializer;

// `done` runs once the script is open again (or none is).
void reloadWorkspace(AppInitializer& initializer, std::function<void()> done);

}  // namespace penlore::workspace
