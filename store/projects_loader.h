#pragma once
// loadProjectsFromDB: fills the project tree for a user from the records. The anonymous user
// sees every local project, a signed-in user the projects it owns; projects and scripts in the
// trash are left out. Each script summary carries its favourite flag and the number of its
// scenes, characters, locations and props; the lists themselves (scenes by document order, each
// with its characters' summaries, the others by id) are read for the scripts the store wants.
// Sections and scripts follow the tree order the store reads (projects and scripts it does not
// list after those it does); a project without a script list there keeps its own `scriptIds`,
// and what neither lists comes in id order (projects by owner, then id).

#include <string>

namespace penlore::store {

class Database;
class ProjectsStore;
class RecordService;

// Returns false (and logs "Error loading projects from database:") when the records could not
// be read; the store keeps its sections then. `isLoadingProjects` is cleared in every case.
bool loadProjectsFromDB(ProjectsStore& projects, RecordService& records, const std::string& userId,
                        bool anonymousUser);

// Reads the lists of the wanted scripts not loaded yet and forgets those no longer wanted.
// Returns false (and logs "Error loading script children:") when the records could not be read.
bool loadWantedScriptChildren(ProjectsStore& projects, RecordService& records);

}  // namespace penlore::store
