// The last active script is restored once per user, and a stale one is forgotten.

#include "workspace/user_change_restore.h"

#include <gtest/gtest.h>

#include "common/log.h"

namespace penlore::workspace {
namespace {

// The hooks below read these fields through the captured this each time they run, so a test steers
// a restore by changing a field between two attempts. A World must therefore stay in place for as
// long as the hooks taken from it are in use.
struct World {
  bool loading = false;
  std::optional<std::string> last = std::string("script-1");
  bool active = false;
  bool noProjects = false;
  bool exists = true;
  bool loadFails = false;
  int loads = 0;
  int clears = 0;

  LastScriptHooks hooks() {
    LastScriptHooks h;
    h.projectsLoading = [this] { return loading; };
    h.lastActiveScriptId = [this] { return last; };
    h.hasActiveScript = [this] { return active; };
    h.noProjects = [this] { return noProjects; };
    h.scriptExists = [this](const std::string&) { return exists; };
    // Answers before it returns, so a test can check the outcome right after attempt(). A failing
    // load is counted in loads but leaves active false.
    h.loadAndActivateScript = [this](const std::string&, common::Completion<void> done) {
      ++loads;
      if (loadFails) return done(common::Status::failure("Script document not found"));
      active = true;
      done(common::Status::success());
    };
    h.clearLastActiveScript = [this] {
      ++clears;
      // The id really goes away, so a later attempt finds nothing to restore until a test puts one
      // back.
      last.reset();
    };
    return h;
  }
};

TEST(LastScriptRestore, OutcomesOfOneAttempt) {
  struct Case {
    const char* name;
    bool noProjects, exists, loadFails;
    int loads, clears;
    const char* logged;
  } cases[] = {
      {"restored", false, true, false, 1, 0, "[StatePersistence] Restoring active script: script-1"},
      {"deleted elsewhere", false, false, false, 0, 1, "not found in loaded projects (may be deleted)"},
      {"no projects", true, true, false, 0, 1, "[StatePersistence] No projects found - clearing lastActiveScriptId"},
      {"fails to load", false, true, true, 1, 1, "[StatePersistence] Error restoring active script: Script document not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    world.noProjects = c.noProjects;
    world.exists = c.exists;
    world.loadFails = c.loadFails;
    LastScriptRestore restore(world.hooks());
    restore.userChanged("user-1");
    common::LogCapture log;
    EXPECT_TRUE(restore.attempt());
    EXPECT_EQ(world.loads, c.loads);
    EXPECT_EQ(world.clears, c.clears);
    EXPECT_TRUE(log.contains(c.logged));
  }
}

TEST(LastScriptRestore, WaitsForTheLoadAndTriesOncePerUser) {
  World world;
  LastScriptRestore restore(world.hooks());
  restore.userChanged("user-1");
  world.loading = true;
  EXPECT_FALSE(restore.attempt());  // the project load is still running
  world.loading = false;
  world.loadFails = true;
  EXPECT_TRUE(restore.attempt());
  // The failed load has cleared the id. Without a fresh one, the refusal below could come from the
  // missing id instead of from the once-per-user rule.
  world.last = "script-2";
  world.loadFails = false;
  EXPECT_FALSE(restore.attempt());  // attempted already for this user
  // Reporting the same user again does not earn another attempt.
  restore.userChanged("user-1");
  EXPECT_FALSE(restore.attempt());
  restore.userChanged("acct-2");  // a new user may restore again
  EXPECT_TRUE(restore.attempt());
  // One load is the failure for user-1 and the other the success for acct-2; the three refused
  // attempts never reached the load hook.
  EXPECT_EQ(world.loads, 2);
  EXPECT_TRUE(world.active);
  world.active = true;
  restore.userChanged("user-1");
  EXPECT_FALSE(restore.attempt());  // a script is active already
}

}  // namespace
}  // namespace penlore::workspace
