// The open script across kills: the sample stored whole at the first start, the journal that
// brings back typing no autosave wrote, and the character completion the editor is given.
#include "workspace/script_session.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <filesystem>

#include "common/log.h"
#include "common/scheduler.h"
#include "editor/editor.h"
#include "store/content_manager.h"
#include "store/database.h"
#include "store/edit_journal.h"
#include "store/script_store.h"
#include "workspace/initializer.h"
#include "workspace/tests/program_run.h"

namespace penlore::workspace {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The program with the calls these tests make: answers expected to succeed, edits applied to
// the current document version, a caret at the end of the last block.
struct ProgramRun : testing::ProgramRun {
  using testing::ProgramRun::ProgramRun;
  // Reads the current version just before each edit, so a test can chain calls without tracking
  // versions itself. All the ops of one call go out under that single version and come back as one
  // patch.
  json apply(const json& ops) {
    json snapshot = call("editor.snapshot");
    return call("editor.apply", {{"version", snapshot["version"]}, {"ops", ops}});
  }
  // Builds the op without sending it, so a test can put it first in the same batch as the typing
  // that follows. The offset is the summed text length of the last block's children. A child
  // without text adds nothing, and a block without children gives offset 0. Anchor and focus are
  // the same point, so nothing is selected.
  json caretAtEnd() {
    json snapshot = call("editor.snapshot");
    const json& last = snapshot["blocks"].back();
    std::size_t length = 0;
    for (const json& run : last["block"]["children"]) length += run.value("text", "").size();
    json point = {{"key", last["key"]}, {"offset", length}};
    return {{"op", "setSelection"}, {"anchor", point}, {"focus", point}};
  }
  // Dereferences the session without a check, so it may be called only once start() has created
  // one.
  ScriptSession& session() { return *initializer->session(); }
};

class ScriptSessionTest : public ::testing::Test {
 protected:
  // The process id and the test name keep the directories of tests running in parallel apart. The
  // removal clears what an earlier run with the same id may have left, since these tests depend on
  // a true first start.
  void SetUp() override {
    root = fs::temp_directory_path() / ("penlore-session-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
  }
  void TearDown() override { fs::remove_all(root); }

  // What a kill leaves: the files as they are on disk now (the process goes on running here).
  fs::path killedCopy(ProgramRun& run) {
    // Brings the journal files up to date before they are copied. Without this the copy could miss
    // typing that the journal has accepted but not yet put on disk.
    run.session().journal().sync();
    // The copy lies beside root, not inside it, so the recursive copy cannot run into itself. The
    // name is fixed within a test, so a second call would replace the first copy.
    fs::path copy = root.string() + "-killed";
    fs::remove_all(copy);
    fs::create_directories(copy);
    fs::copy(root, copy, fs::copy_options::recursive);
    copies.push_back(copy);
    return copy;
  }
  // Reads the script through a database connection and clock of its own, so the answer is what is
  // on disk and not what the running program holds in memory. An empty string stands for a
  // database that did not open, a missing record, missing content or content that could not be
  // decompressed.
  std::string storedContent(const fs::path& dataRoot, const std::string& scriptId) {
    common::ManualScheduler clock;
    auto db = store::Database::open(dataRoot / "data", clock);
    EXPECT_TRUE(db.ok()) << db.errorMessage();
    if (!db.ok()) return "";
    auto record = db.value()->findById("scripts", scriptId);
    std::string content = record.ok() && record.value() ? record.value()->value("content", "") : "";
    // Content may be stored compressed. It has to be unpacked before a test can look for plain
    // text in it.
    if (record.ok() && record.value() && record.value()->value("isCompressed", false)) {
      auto plain = store::decompressContent(content);
      content = plain ? plain->content : "";
    }
    (void)db.value()->close();
    return content;
  }
  ~ScriptSessionTest() override {
    for (const auto& copy : copies) fs::remove_all(copy);
  }

  // Belongs to the fixture and not to one program, so it also holds the lines logged by a second
  // start within the same test.
  common::LogCapture logs;
  fs::path root;
  std::vector<fs::path> copies;
};

TEST_F(ScriptSessionTest, TheSampleIsStoredWholeAtTheFirstStartAndItsSpeakersAreOfferedInACue) {
  ProgramRun run(root);
  run.start();
  const std::string scriptId = run.session().activeScriptId();
  // Killed right after the first start, before any autosave: the sample is in the record.
  fs::path killed = killedCopy(run);
  EXPECT_NE(storedContent(killed, scriptId).find("INT. WRITER'S BRAIN - DAY"), std::string::npos);

  // A new cue at the end of the sample: "NA" offers NARRATOR, Enter takes it.
  json patch = run.apply(json::array({run.caretAtEnd(), {{"op", "insertParagraph"}},
                                      {{"op", "setScriptType"}, {"type", "character"}},
                                      {{"op", "insertText"}, {"text", "NA"}}}));
  // Must be fatal: the next line indexes into the completion, which is an object only while
  // something is offered.
  ASSERT_TRUE(patch["completion"].is_object()) << patch.dump();
  EXPECT_EQ(patch["completion"]["options"], json::array({"NARRATOR"}));
  // With an offer open, Enter completes the name and starts no new paragraph, which is why the cue
  // is still the last block in the snapshot below.
  patch = run.apply(json::array({{{"op", "key"}, {"key", "Enter"}}}));
  json snapshot = run.call("editor.snapshot");
  const json& cue = snapshot["blocks"].back()["block"];
  EXPECT_EQ(cue["scriptType"], "character");
  EXPECT_EQ(cue["children"][0]["text"], "NARRATOR");
  // "W" offers the other speaker.
  patch = run.apply(json::array({{{"op", "insertParagraph"}}, {{"op", "insertParagraph"}},
                                 {{"op", "setScriptType"}, {"type", "character"}}, {{"op", "insertText"}, {"text", "w"}}}));
  // A lower-case letter finds the upper-case name, so the match ignores case.
  ASSERT_TRUE(patch["completion"].is_object()) << patch.dump();
  EXPECT_EQ(patch["completion"]["options"], json::array({"WRITER"}));
}

TEST_F(ScriptSessionTest, TypingThatNoAutosaveWroteComesBackFromTheJournalAfterAKill) {
  // Both values outlive the block, whose end destroys the first program before the second one
  // starts.
  std::string scriptId;
  fs::path killed;
  {
    ProgramRun run(root);
    run.start();
    scriptId = run.session().activeScriptId();
    run.apply(json::array({run.caretAtEnd(), {{"op", "insertParagraph"}},
                           {{"op", "setScriptType"}, {"type", "heading"}},
                           {{"op", "insertText"}, {"text", "INT. CONTROL ROOM - NIGHT"}},
                           {{"op", "insertParagraph"}}, {{"op", "insertText"}, {"text", "Rows of monitors hum."}}}));
    run.clock().advance(150);  // well inside the 2000 ms of the autosave
    killed = killedCopy(run);
    // Guards the point of the test: if the record already held the line, its return below would
    // prove nothing about the journal.
    EXPECT_EQ(storedContent(killed, scriptId).find("Rows of monitors hum."), std::string::npos)
        << "the autosave has not written it";
  }
  // Starts on the copy, not on root. Whatever the first program writes while it is being destroyed
  // goes to root and cannot help the recovery.
  ProgramRun again(killed);
  again.start();
  ASSERT_EQ(again.session().activeScriptId(), scriptId);
  EXPECT_TRUE(logs.contains("[Journal] Recovered unsaved changes of script " + scriptId));
  json snapshot = again.call("editor.snapshot");
  const json& blocks = snapshot["blocks"];
  // Keeps the unsigned blocks.size() - 2 below from wrapping round when there are fewer than two
  // blocks.
  ASSERT_GE(blocks.size(), 2u);
  EXPECT_EQ(blocks[blocks.size() - 2]["block"]["scriptType"], "heading");
  EXPECT_EQ(blocks[blocks.size() - 2]["block"]["children"][0]["text"], "INT. CONTROL ROOM - NIGHT");
  EXPECT_EQ(blocks.back()["block"]["children"][0]["text"], "Rows of monitors hum.");
  // The recovered typing is saved like an edit, and the journal is cleared once it is.
  again.clock().advance(3000);
  EXPECT_NE(storedContent(killed, scriptId).find("Rows of monitors hum."), std::string::npos);
  // The journal file may be removed after the save itself, so the journal is synced before the
  // test looks for the file.
  again.session().journal().sync();
  EXPECT_FALSE(fs::exists(again.session().journal().fileOf(scriptId)));
}

TEST_F(ScriptSessionTest, AJournalOfAScriptThatIsNotOpenedAtStartIsSavedAtStart) {
  std::string scriptId;
  fs::path killed;
  {
    ProgramRun run(root);
    run.start();
    scriptId = run.session().activeScriptId();
    run.apply(json::array({run.caretAtEnd(), {{"op", "insertParagraph"}}, {{"op", "insertText"}, {"text", "Kept anyway."}}}));
    killed = killedCopy(run);
  }
  // The next start opens nothing (the remembered script was forgotten meanwhile).
  {
    common::ManualScheduler clock;
    auto db = store::Database::open(killed / "data", clock);
    ASSERT_TRUE(db.ok());
    const std::vector<json> all = db.value()->find("user_preferences").value();
    // Each record is taken by value because it is changed and then written back without its
    // activeScriptId. The null editor below confirms that nothing was remembered.
    for (json prefs : all) {
      prefs.erase("activeScriptId");
      ASSERT_TRUE(db.value()->upsert("user_preferences", prefs).ok());
    }
    (void)db.value()->close();
  }
  ProgramRun again(killed);
  again.start();
  EXPECT_EQ(again.session().editor(), nullptr);
  // 100 ms is far below the 2000 ms autosave delay, so the recovered text must be saved by the
  // start itself and not by an autosave, which would need an open editor.
  again.clock().advance(100);
  EXPECT_NE(storedContent(killed, scriptId).find("Kept anyway."), std::string::npos);
  again.session().journal().sync();
  EXPECT_FALSE(fs::exists(again.session().journal().fileOf(scriptId)));
}

// Another process (penlore-cli, a second penlore-web) writing to the same database file.
struct OtherWriter {
  explicit OtherWriter(const fs::path& file) { EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK); }
  // Closing a connection rolls back a transaction that is still open, so the lock ends here even
  // when a failed assertion leaves the test before COMMIT.
  ~OtherWriter() { sqlite3_close(db); }
  void exec(const char* sql) { EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
  sqlite3* db = nullptr;
};

TEST_F(ScriptSessionTest, AnAutosaveThatMeetsAnotherWritersLockIsWrittenOnceWithTheNewestTextAndNotReportedBefore) {
  ProgramRun run(root);
  run.start();
  const std::string scriptId = run.session().activeScriptId();
  // Lets the saves of the start-up finish, so they neither meet the lock nor enter the count of
  // writes.
  run.clock().advance(3000);
  // Counts the sync_queue entries for this script, which the test uses as the number of times the
  // script was written. It opens its own connection each time and closes it before returning.
  auto scriptWrites = [&] {
    (void)run.session().scripts();  // the queue is flushed by the clock (100 ms)
    common::ManualScheduler clock;
    auto db = store::Database::open(root / "data", clock);
    store::Query query;
    query.whereField = "documentId";
    query.whereEquals = scriptId;
    std::size_t n = db.ok() ? db.value()->find("sync_queue", query).value().size() : 0;
    if (db.ok()) (void)db.value()->close();
    return n;
  };
  run.apply(json::array({run.caretAtEnd(), {{"op", "insertParagraph"}}, {{"op", "insertText"}, {"text", "First"}}}));
  // Stops 1 ms short of the 2000 ms autosave delay, so the lock can be taken just before the save
  // is tried.
  run.clock().advance(1999);
  // Declared after run and therefore destroyed before it, so the lock is gone by the time the
  // program shuts down.
  OtherWriter other(root / "data" / "vozozavez.db");
  // BEGIN IMMEDIATE takes SQLite's write lock at once, without changing a row. A plain BEGIN would
  // take no lock until its first statement.
  other.exec("BEGIN IMMEDIATE");
  const common::Millis lockedAt = run.clock().now();
  run.clock().advance(1);  // the autosave meets the lock
  // Typed while the first content is still waiting for the lock, so there are now two contents and
  // the older must not win.
  run.apply(json::array({{{"op", "insertText"}, {"text", " and second"}}}));
  run.clock().advance(50);
  run.session().flush();  // leaving the script: the newer content is handed on at once
  // The clock has moved 1 + 50 ms since lockedAt, so the 10 ms steps check from 61 ms up to 301
  // ms. All that time the save must count as unfinished and the journal must stay, because it
  // holds the only copy of the typing on disk.
  while (run.clock().now() < lockedAt + 300) {
    run.clock().advance(10);
    ASSERT_TRUE(run.session().scripts().isSavingScript()) << "reported at " << run.clock().now() - lockedAt << " ms";
    run.session().journal().sync();
    ASSERT_TRUE(fs::exists(run.session().journal().fileOf(scriptId))) << "the journal was cleared before the save";
  }
  // Waiting for another writer is not a failed save and must not be logged as one.
  EXPECT_FALSE(logs.contains("[Script Integration] Error saving script"));
  other.exec("COMMIT");
  // Counted after the lock is released but before the clock moves again, so the delayed write is
  // not yet included.
  const std::size_t writesBefore = scriptWrites();
  run.clock().advance(3000);
  EXPECT_FALSE(run.session().scripts().isSavingScript());
  EXPECT_NE(storedContent(root, scriptId).find("First and second"), std::string::npos);
  EXPECT_EQ(scriptWrites(), writesBefore + 1) << "one write for both contents";
  run.session().journal().sync();
  EXPECT_FALSE(fs::exists(run.session().journal().fileOf(scriptId)));
}

TEST_F(ScriptSessionTest, AScriptWhoseSceneRecordsWereLostGetsThemBackWhenItOpens) {
  std::string scriptId;
  std::size_t scenes = 0;
  {
    ProgramRun run(root);
    run.start();
    run.clock().advance(3000);
    scriptId = run.session().activeScriptId();
    // Noted before the records are deleted, as the number that the reopened script has to reach
    // again.
    scenes = run.session().scripts().scenes().size();
    ASSERT_GT(scenes, 0u);
    // Closed before the table is touched, so the program cannot write its scenes back after the
    // DELETE.
    run.close();
  }
  {
    OtherWriter other(root / "data" / "vozozavez.db");
    // Only the scene records go. The script's content stays and is what the scenes can be rebuilt
    // from.
    other.exec("DELETE FROM scenes");
  }
  ProgramRun again(root);
  again.start();
  again.clock().advance(1000);
  ASSERT_EQ(again.session().activeScriptId(), scriptId);
  EXPECT_EQ(again.session().scripts().scenes().size(), scenes);
  EXPECT_TRUE(logs.contains("Stored entities do not match the content of script " + scriptId));
  common::ManualScheduler clock;
  auto db = store::Database::open(root / "data", clock);
  ASSERT_TRUE(db.ok()) << db.errorMessage();
  store::Query query;
  auto stored = db.value()->find("scenes", query);
  ASSERT_TRUE(stored.ok());
  // The table was emptied, so an equal count shows that the scenes were written back to disk as
  // well as to memory, and that none was written twice.
  EXPECT_EQ(stored.value().size(), scenes);
  (void)db.value()->close();
}

}  // namespace
}  // namespace penlore::workspace
