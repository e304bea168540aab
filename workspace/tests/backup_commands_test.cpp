// Backups through the real program: a workspace exported by one run and imported by another on
// an empty data folder, merge against replace, the refused files (which change nothing), the
// last backup time and the reminder.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "common/key_value_store.h"
#include "editor/editor.h"
#include "interchange/download_offers.h"
#include "store/backup_format.h"
#include "store/backup_service.h"
#include "store/database.h"
#include "store/database_provider.h"
#include "store/schemas.h"
#include "workspace/commands.h"
#include "workspace/script_session.h"
#include "workspace/tests/program_run.h"

namespace penlore::workspace {
namespace {

using nlohmann::json;
using testing::ProgramRun;

// Drives the backup commands of complete program runs, each on its own data folder, and compares
// their databases record by record. An export from one run is read back as text and handed to
// another run's import, and dumps taken before and after show what was written, kept or cleared.
// Commands finish on a worker thread, so they go through a helper that keeps the run's loop
// turning until the answer arrives. The list below decides what a dump covers: a collection
// missing from it would go uncompared.
constexpr const char* kCollections[] = {"projects",   "scripts",   "script_versions", "script_metadata",
                                        "scenes",     "outlines",  "characters",      "locations",
                                        "props",      "notes",     "user_preferences"};

// Every record of every backed-up collection, by collection and id, without the stamps an
// import sets anew.
using Dump = std::map<std::string, std::map<std::string, json>>;

// Shared ground for the backup tests: a download folder under the test's root, a way to wait for
// answers, and dumps that make two databases comparable. Tests that need a backup file call
// exportFirstWorkspace first, which fills the last three fields.
class BackupTest : public testing::ProgramTest {
 protected:
  // Only the path is set here and the folder is not created; the web mode test depends on it
  // staying absent. The final 1 lets setenv overwrite a value the environment already has.
  void SetUp() override {
    ProgramTest::SetUp();
    downloads = root / "downloads";
    ::setenv("XDG_DOWNLOAD_DIR", downloads.c_str(), 1);
  }
  // The variable belongs to the whole process, so it is removed here to keep it from reaching
  // later tests.
  void TearDown() override {
    ::unsetenv("XDG_DOWNLOAD_DIR");
    ProgramTest::TearDown();
  }

  // Runs the loop until the method answers: exports and imports finish on a worker thread.
  static common::Result<json> call(ProgramRun& run, const std::string& method, const json& params = json::object()) {
    // The callback fills this whether it runs inside invoke or during a later runPending. If the
    // answer comes at once, the loop below is never entered.
    std::optional<common::Result<json>> out;
    run.app.invoke(method, params, [&](common::Result<json> r) { out = std::move(r); });
    // The limit uses real time because the worker thread does too. The run's own clock is not
    // advanced while waiting, so tests can compare stored times with a value read before the call.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!out && std::chrono::steady_clock::now() < limit) {
      run.clock().runPending();
      if (!out) std::this_thread::yield();
    }
    EXPECT_TRUE(out.has_value()) << method << " did not answer";
    // After a timeout the caller gets a failed result instead of an empty optional, so its own
    // ok() check reports the problem.
    return out.value_or(common::Result<json>::failure("no answer"));
  }

  static store::Database& database(ProgramRun& run) { return *run.initializer->database().get().value(); }

  // Keying by id makes the comparison independent of the order in which find returns records.
  // Passing false for withoutStamps keeps syncStatus and localModifiedAt, for tests where even a
  // changed stamp would matter.
  static Dump dump(ProgramRun& run, bool withoutStamps = true) {
    Dump all;
    for (const char* collection : kCollections) {
      // The entry is created before the read, so a collection without records still appears as an
      // empty map and at() on the dump does not throw.
      auto& records = all[collection];
      auto found = database(run).find(collection);
      EXPECT_TRUE(found.ok()) << collection;
      if (!found.ok()) continue;
      // Each record is copied, because the stamps are erased from it before it is stored in the
      // dump.
      for (json record : found.value()) {
        if (withoutStamps) {
          record.erase("syncStatus");
          record.erase("localModifiedAt");
        }
        records[record["id"].get<std::string>()] = record;
      }
    }
    return all;
  }

  // The sample workspace of a first start, with a version and a comment added.
  static void addVersionAndComment(ProgramRun& run) {
    // The script is taken from the database instead of being named by a fixed id, so the version
    // and the comment refer to a script that exists in this run.
    auto scripts = database(run).find("scripts");
    ASSERT_TRUE(scripts.ok() && !scripts.value().empty());
    const json script = scripts.value().at(0);
    const std::string scriptId = script["id"];
    const common::Millis now = run.clock().now();
    // Both records are written with syncStatus "synced", so finding "pending" on them after an
    // import shows that the import set it.
    ASSERT_TRUE(database(run)
                    .upsert("script_versions", {{"id", "version-1"}, {"scriptId", scriptId}, {"versionNumber", 1},
                                                {"title", "First draft"}, {"content", script["content"]},
                                                {"createdAt", now}, {"createdBy", "someone"}, {"isAutoSave", false},
                                                {"syncStatus", "synced"}, {"localModifiedAt", now}})
                    .ok());
    ASSERT_TRUE(database(run)
                    .upsert("notes", {{"id", "note-1"}, {"scriptId", scriptId}, {"content", "Tighten this."},
                                      {"color", "amber"}, {"inlineMarkId", "mark-1"}, {"createdBy", "someone"},
                                      {"createdByName", "Someone"}, {"createdAt", now}, {"updatedAt", now},
                                      {"syncStatus", "synced"}, {"localModifiedAt", now}})
                    .ok());
  }

  // Exports a first run's workspace and keeps its records and its file's text.
  void exportFirstWorkspace() {
    // The run gets its own subfolder, so a later run under another subfolder shares no database
    // with it. Only the download folder is common to both.
    ProgramRun first(root / "first");
    first.start();
    addVersionAndComment(first);
    // Dumped after the extra records are added and before the export, so this is the state the
    // file is expected to hold.
    exported = dump(first);
    auto answer = call(first, "backup.export");
    ASSERT_TRUE(answer.ok()) << answer.errorMessage();
    fileName = answer.value()["fileName"];
    // Opened as binary so the text handed to an import is byte for byte what the export wrote.
    std::ifstream in(answer.value()["path"].get<std::string>(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    fileText = bytes.str();
    first.close();
  }

  // Where exports land; derived from root in SetUp.
  std::filesystem::path downloads;
  // The first run's records without their stamps, the reference for what an import must bring
  // back.
  Dump exported;
  std::string fileName;
  // The whole content of the exported file, still encoded, in the form backup.import takes as its
  // text parameter.
  std::string fileText;
};

// Follows one run from no backup at all to a week after its last one, checking the answer, the
// file, the events, the log and the stored time against each other.
TEST_F(BackupTest, ExportWritesANamedFileTheStatusAndTheReminderFollow) {
  ProgramRun run(root);
  run.start();
  auto before = call(run, "backup.status");
  ASSERT_TRUE(before.ok()) << before.errorMessage();
  // With no backup made yet the time is null rather than 0, and the reminder already counts as
  // due.
  EXPECT_TRUE(before.value()["lastBackupAt"].is_null());
  EXPECT_TRUE(before.value()["reminderDue"].get<bool>());
  EXPECT_EQ(before.value()["statistics"]["projects"], 1);
  EXPECT_EQ(before.value()["statistics"]["scripts"], 1);

  std::vector<json> progress;
  run.app.subscribe([&](const std::string& event, const json& data) {
    if (event == "backup.progress") progress.push_back(data);
  });
  // Read before the export. The clock stands still during the call, so the file name and the
  // stored time can be compared exactly instead of within a range.
  const common::Millis exportTime = run.clock().now();
  auto answer = call(run, "backup.export");
  ASSERT_TRUE(answer.ok()) << answer.errorMessage();
  EXPECT_EQ(answer.value()["fileName"], store::backupFileName(exportTime));
  EXPECT_EQ(answer.value()["metadata"]["totalProjects"], 1);
  EXPECT_TRUE(std::filesystem::exists(downloads / answer.value()["fileName"].get<std::string>()));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back()["phase"], "done");
  EXPECT_TRUE(logs.contains("[Backup Service] Starting backup export..."));
  EXPECT_TRUE(logs.contains("[Backup Service] Compressed: "));
  EXPECT_TRUE(logs.contains("[Backup Service] Backup exported successfully: " + answer.value()["fileName"].get<std::string>()));
  // The time is kept as decimal text of the milliseconds, hence to_string; the status answers it
  // as a number, as the last check of this test shows.
  EXPECT_EQ(run.initializer->keyValues().get(store::kLastBackupKey), std::to_string(exportTime));

  // A second export in the same millisecond never replaces the first file.
  auto again = call(run, "backup.export");
  ASSERT_TRUE(again.ok());
  // The paths are compared because both exports are made at the same clock time, from which the
  // file name is derived. Exactly two entries in the folder also means that no temporary file
  // stays behind.
  EXPECT_NE(again.value()["path"], answer.value()["path"]);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(downloads), std::filesystem::directory_iterator()), 2);

  // The reminder: not due 6 days after the backup, due at 7.
  run.clock().advance(6LL * 86'400'000);
  EXPECT_FALSE(call(run, "backup.status").value()["reminderDue"].get<bool>());
  // The seventh day brings the total to 7 * 86,400,000 = 604,800,000 ms after the export, so this
  // checks that the limit itself already counts as due.
  run.clock().advance(86'400'000);
  auto later = call(run, "backup.status").value();
  EXPECT_TRUE(later["reminderDue"].get<bool>());
  // The second export happened at the same clock time, so the last backup time still equals the
  // first one's.
  EXPECT_EQ(later["lastBackupAt"], exportTime);
}

// Exports with download offers registered, then takes the offered bytes and imports them
// elsewhere, to show that the offer carries a complete backup.
TEST_F(BackupTest, InWebModeTheBackupIsOfferedOnceToTheBrowserAndNothingIsWrittenOnTheServer) {
  ProgramRun run(root);
  run.start();
  auto offers = std::make_shared<interchange::DownloadOffers>(run.app.scheduler());
  // Registered after the start, so from here on backup.export answers with a download path in
  // place of a file path.
  registerBackupCommands(run.app, *run.initializer, offers);
  const common::Millis exportTime = run.clock().now();
  auto answer = call(run, "backup.export");
  ASSERT_TRUE(answer.ok()) << answer.errorMessage();
  EXPECT_EQ(answer.value()["fileName"], store::backupFileName(exportTime));
  const std::string path = answer.value()["download"];
  // Searching backwards from position 0 can match only at the start, so this is a test for the
  // prefix.
  EXPECT_EQ(path.rfind(interchange::DownloadOffers::kPathPrefix, 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(downloads)) << "nothing is written into the server's downloads";
  // The backup time is recorded when the offer is made, not when it is taken: take is first called
  // below.
  EXPECT_EQ(run.initializer->keyValues().get(store::kLastBackupKey), std::to_string(exportTime));

  // The offered file is the backup: another run on an empty data folder imports it.
  auto offered = offers->take(path);
  ASSERT_TRUE(offered.has_value());
  EXPECT_EQ(offered->fileName, answer.value()["fileName"]);
  EXPECT_FALSE(offers->take(path).has_value()) << "an offer is taken once";
  // Taken while the run is still open, since the dump reads through the run's database.
  const Dump before = dump(run);
  run.close();

  ProgramRun second(root / "second");
  second.start();
  auto imported = call(second, "backup.import", {{"fileName", offered->fileName}, {"text", offered->bytes}, {"mode", "replace"}});
  ASSERT_TRUE(imported.ok()) << imported.errorMessage();
  // Whole collections can be compared only because the mode is replace. A merge would leave the
  // second run's own sample script beside the imported one.
  EXPECT_EQ(dump(second)["scripts"], before.at("scripts"));
}

// Imports into a run that has only its own sample workspace, then walks the first run's dump to
// check every record, and repeats the import to see that it is harmless.
TEST_F(BackupTest, ImportOnAnEmptyDataFolderBringsBackEveryRecordAsPending) {
  exportFirstWorkspace();
  ASSERT_FALSE(fileText.empty());
  // The sample workspace holds something in every collection the comparison below walks.
  for (const char* collection : {"projects", "scripts", "scenes", "characters", "script_versions", "notes"}) {
    // Without this check an empty collection would pass the loops below without comparing
    // anything.
    ASSERT_FALSE(exported[collection].empty()) << collection;
  }
  ProgramRun second(root / "second");
  second.start();
  // The second run creates sample records of its own at its first start. They are noted here to
  // check that the merge leaves them in place.
  const Dump own = dump(second);

  auto answer = call(second, "backup.import", {{"fileName", fileName}, {"text", fileText}, {"mode", "merge"}});
  ASSERT_TRUE(answer.ok()) << answer.errorMessage();
  EXPECT_EQ(answer.value()["imported"]["projects"], exported["projects"].size());
  EXPECT_EQ(answer.value()["imported"]["scripts"], exported["scripts"].size());
  // The counts use short names: "versions" stands for script_versions. The one version and the one
  // note are those that addVersionAndComment wrote.
  EXPECT_EQ(answer.value()["imported"]["versions"], 1);
  EXPECT_EQ(answer.value()["imported"]["notes"], 1);
  EXPECT_EQ(answer.value()["skipped"]["projects"], 0);
  EXPECT_TRUE(logs.contains("[Backup Service] Starting backup import (mode: merge)..."));
  EXPECT_TRUE(logs.contains("[Backup Service] Import completed:"));

  const Dump after = dump(second);
  // A second dump with the stamps left in. The first is compared with the exported records, which
  // have none, and this one shows the syncStatus that the import set.
  const Dump stamped = dump(second, false);
  for (const auto& [collection, records] : exported) {
    for (const auto& [id, record] : records) {
      if (collection == "user_preferences") continue;  // the second run's user has preferences of its own
      ASSERT_TRUE(after.at(collection).count(id)) << collection << " " << id;
      EXPECT_EQ(after.at(collection).at(id), record) << collection << " " << id;
      EXPECT_EQ(stamped.at(collection).at(id)["syncStatus"], "pending") << collection << " " << id;
    }
    // Merging keeps what the second run had.
    for (const auto& [id, record] : own.at(collection)) EXPECT_TRUE(after.at(collection).count(id)) << collection;
  }

  // The same file again imports nothing and skips everything.
  auto twice = call(second, "backup.import", {{"fileName", fileName}, {"text", fileText}});
  ASSERT_TRUE(twice.ok()) << twice.errorMessage();
  // The expected value is built from default counts, so every imported number is compared at once.
  EXPECT_EQ(twice.value()["imported"], store::importCountsJson({}, true));
  EXPECT_EQ(twice.value()["skipped"]["scripts"], exported["scripts"].size());
  EXPECT_EQ(twice.value()["skipped"]["scenes"], exported["scenes"].size());
  EXPECT_EQ(twice.value()["skipped"]["versions"], 1);
  second.close();
}

// Makes the two modes meet the same conflict: a script present in both the backup and the
// database, with a newer title in the database.
TEST_F(BackupTest, MergeKeepsAnExistingRecordAndReplaceRestoresTheBackupsOnly) {
  exportFirstWorkspace();
  ProgramRun second(root / "second");
  second.start();
  const Dump own = dump(second);
  ASSERT_TRUE(call(second, "backup.import", {{"fileName", fileName}, {"text", fileText}}).ok());

  // An edit made after the import: merging the backup again keeps it.
  const std::string scriptId = exported["scripts"].begin()->first;
  json edited = database(second).findById("scripts", scriptId).value().value();
  edited["title"] = "Edited since";
  ASSERT_TRUE(database(second).upsert("scripts", edited).ok());
  ASSERT_TRUE(call(second, "backup.import", {{"fileName", fileName}, {"text", fileText}, {"mode", "merge"}}).ok());
  EXPECT_EQ(database(second).findById("scripts", scriptId).value().value()["title"], "Edited since");

  // Counted after the edit and both merges, so any difference at the end comes from the replace
  // alone.
  const std::size_t queued = database(second).count("sync_queue").value();
  auto replaced = call(second, "backup.import", {{"fileName", fileName}, {"text", fileText}, {"mode", "replace"}});
  ASSERT_TRUE(replaced.ok()) << replaced.errorMessage();
  EXPECT_TRUE(logs.contains("[Backup Service] Clearing existing data..."));
  EXPECT_EQ(replaced.value()["skipped"]["scripts"], 0);
  const Dump after = dump(second);
  for (const char* collection : kCollections) {
    // Preferences are the exception to a replace: they are not cleared, so they cannot be compared
    // with the backup as a whole.
    if (std::string(collection) == "user_preferences") {
      // The run's own preferences stay; the backup's are written only when their id is new.
      for (const auto& [id, record] : own.at(collection)) EXPECT_EQ(after.at(collection).at(id), record);
      continue;
    }
    // Equality in both directions: the second run's own sample records are gone, and the script
    // has its title from the backup again instead of "Edited since".
    EXPECT_EQ(after.at(collection), exported.at(collection)) << collection;
  }
  EXPECT_EQ(database(second).count("sync_queue").value(), queued) << "the clearing queues nothing";
  second.close();
}

// An import changes only the database, while the session goes on showing what it had loaded. The
// three parts check the project tree, the open script's text, and an open script that the replace
// removed.
TEST_F(BackupTest, TheReloadToastsActionReadsTheWorkspaceAgainFromTheDatabase) {
  exportFirstWorkspace();
  ProgramRun second(root / "second");
  second.start();
  std::vector<json> toasts;
  second.app.subscribe([&](const std::string& event, const json& data) {
    if (event == "toast") toasts.push_back(data);
  });
  ScriptSession& session = *second.initializer->session();
  const std::string open = session.activeScriptId();
  ASSERT_FALSE(open.empty());

  ASSERT_TRUE(call(second, "backup.import", {{"fileName", fileName}, {"text", fileText}}).ok());
  ASSERT_FALSE(toasts.empty());
  EXPECT_EQ(toasts.back()["title"], json::array({{{"key", "toasts.backup.reloadRecommended"}}}));
  EXPECT_EQ(toasts.back()["action"],
            (json{{"id", "reloadWorkspace"}, {"label", json::array({{{"key", "toasts.backup.reload"}}})}}));
  // The database now holds two projects, the run's own and the imported one. The session counts
  // one until the reload and two after it.
  EXPECT_EQ(session.projectsJson().size(), 1u) << "the import writes behind the tree";
  ASSERT_TRUE(call(second, "backup.reloadWorkspace").ok());
  EXPECT_EQ(session.projectsJson().size(), 2u);
  EXPECT_EQ(session.activeScriptId(), open);

  // The open script is read again: an edit saved after the backup was made goes with a replace.
  auto own = call(second, "backup.export");
  ASSERT_TRUE(own.ok()) << own.errorMessage();
  std::ifstream in(own.value()["path"].get<std::string>(), std::ios::binary);
  std::stringstream ownText;
  ownText << in.rdbuf();
  // The edit has to name the document version it applies to, so a snapshot is fetched first.
  json snapshot = second.invoke("editor.snapshot").value();
  ASSERT_TRUE(second.invoke("editor.apply", {{"version", snapshot["version"]},
                                            {"ops", json::array({{{"op", "insertText"}, {"text", "Lately "}}})}})
                  .ok());
  // Gives autosave time to store the edit, so that the replace has a saved change to undo.
  second.clock().advance(3000);
  // Goes through the session on every call, so after a reload it reads the document that is open
  // then.
  auto blockText = [&] { return session.editor()->document().block(0).text(); };
  ASSERT_EQ(blockText().rfind("Lately ", 0), 0u);
  ASSERT_TRUE(call(second, "backup.import", {{"fileName", own.value()["fileName"]}, {"text", ownText.str()}, {"mode", "replace"}}).ok());
  EXPECT_EQ(blockText().rfind("Lately ", 0), 0u) << "the editor keeps what it shows until the reload";
  ASSERT_TRUE(call(second, "backup.reloadWorkspace").ok());
  EXPECT_EQ(session.activeScriptId(), open);
  EXPECT_NE(blockText().rfind("Lately ", 0), 0u);
  EXPECT_EQ(session.projectsJson().size(), 2u) << "the backup held both projects";

  // A replace by a backup without the open script leaves no script open.
  ProgramRun third(root / "third");
  third.start();
  ASSERT_FALSE(third.initializer->session()->activeScriptId().empty());
  // This file came from the first run, so it does not hold the third run's open script. Replacing
  // removes that script, and the reload can no longer open it.
  ASSERT_TRUE(call(third, "backup.import", {{"fileName", fileName}, {"text", fileText}, {"mode", "replace"}}).ok());
  ASSERT_TRUE(call(third, "backup.reloadWorkspace").ok());
  EXPECT_TRUE(third.initializer->session()->activeScriptId().empty());
  EXPECT_EQ(third.initializer->session()->projectsJson().size(), 1u);
  third.close();
  second.close();
}

// The smallest document an import accepts: the six collections it requires, all empty. Versions,
// notes, outlines and the rest are left out because they are optional. The refusal cases each
// spoil one part of it.
json minimalBackup() {
  json data = json::object();
  for (const char* key : {"projects", "scripts", "scenes", "characters", "locations", "props"}) data[key] = json::array();
  return json{{"version", 2}, {"exportedAt", "2026-03-01T09:05:07.123Z"}, {"appVersion", "1.0.9"}, {"data", data}};
}

std::string compressed(const json& document) { return store::encodeBackupText(document.dump()); }
// Takes JSON and not a number, so that a case can also give the version as text.
json withVersion(json version) {
  json backup = minimalBackup();
  backup["version"] = std::move(version);
  return backup;
}

// Runs every bad file in both modes against one run and compares full dumps, so a refusal that
// comes after the first write or after the clearing would show.
TEST_F(BackupTest, ARefusedFileChangesNothingAndSaysWhy) {
  const json project = {{"id", "project-a"}, {"name", "Film"}, {"isPrivate", false}, {"userId", "someone"}};
  std::string deep = "[]";
  // Starts from one array and wraps it 200 times, giving 201 nested arrays inside two objects. The
  // JSON itself is valid; only its depth is the reason for refusal.
  for (int i = 0; i < 200; ++i) deep = "[" + deep + "]";
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // the whole message, or its start when it ends in "*"
  };
  // Ordered by how far each file gets: unreadable bytes, text that is not JSON, JSON of the wrong
  // shape, an unsupported version, and last a single bad field.
  const std::vector<Case> cases = {
      {"empty file", "", store::kDecompressFailedError},
      {"not UTF-8", "\xff\xfe\x80", store::kDecompressFailedError},
      {"compressed text that is not JSON", store::encodeBackupText("not json {"), store::kInvalidBackupFileError},
      {"nested too deeply", store::encodeBackupText(R"({"version":2,"data":{"notes":)" + deep + "}}"),
       store::kInvalidBackupFileError},
      {"not an object", compressed(json::array({1, 2})), store::kInvalidBackupFormatError},
      {"version as text", compressed(withVersion("2")), store::kInvalidBackupFormatError},
      {"data without props", compressed([] { json b = minimalBackup(); b["data"].erase("props"); return b; }()),
       store::kInvalidBackupFormatError},
      {"scripts not an array", compressed([] { json b = minimalBackup(); b["data"]["scripts"] = json::object(); return b; }()),
       store::kInvalidBackupFormatError},
      {"a record that is not an object",
       compressed([] { json b = minimalBackup(); b["data"]["scenes"] = json::array({5}); return b; }()),
       store::kInvalidBackupFormatError},
      {"one id twice", compressed([&] { json b = minimalBackup(); b["data"]["projects"] = json::array({project, project}); return b; }()),
       store::kInvalidBackupFormatError},
      {"a newer version", compressed(withVersion(3)),
       "Backup version 3 is not supported. Please update the app."},
      {"a field of the wrong type",
       compressed([&] {
         json b = minimalBackup();
         json bad = project;
         bad["name"] = 5;
         // The valid record comes first in the array. An import that wrote records while checking
         // them would leave project-b behind, and the dump comparison would catch it.
         json good = project;
         good["id"] = "project-b";
         b["data"]["projects"] = json::array({good, bad});
         return b;
       }()),
       "Invalid projects record project-a: *"},
  };

  ProgramRun run(root);
  run.start();
  // Stamps are kept in this dump, so a record that was merely marked for synchronisation again
  // would also count as a change.
  const Dump before = dump(run, false);
  for (const Case& c : cases) {
    for (const char* mode : {"merge", "replace"}) {
      // Several cases share one message, so the log is emptied to keep an earlier refusal from
      // satisfying this case's check.
      logs.clear();
      auto answer = call(run, "backup.import", {{"fileName", "backup.penlore"}, {"text", c.text}, {"mode", mode}});
      ASSERT_FALSE(answer.ok()) << c.name;
      // The star is cut off before comparing. For "Invalid projects record project-a: *" the
      // answer must begin with everything up to the space, and the detail after it is left open.
      if (c.error.back() == '*') {
        EXPECT_EQ(answer.errorMessage().rfind(c.error.substr(0, c.error.size() - 1), 0), 0u) << c.name << ": " << answer.errorMessage();
      } else {
        EXPECT_EQ(answer.errorMessage(), c.error) << c.name;
      }
      EXPECT_TRUE(logs.contains("[Backup Service] Import failed: " + answer.errorMessage())) << c.name;
      EXPECT_EQ(dump(run, false), before) << c.name << " (" << mode << ")";
    }
  }

  // A file whose name is not a backup's is refused before it is read.
  auto wrongName = call(run, "backup.import", {{"fileName", "backup.json"}, {"text", compressed(minimalBackup())}});
  EXPECT_EQ(wrongName.errorMessage(), "Invalid file type");
  EXPECT_FALSE(call(run, "backup.checkFile", {{"fileName", "notes.txt"}}).value()["accepted"].get<bool>());
  EXPECT_TRUE(call(run, "backup.checkFile", {{"fileName", "a.penlore"}}).value()["accepted"].get<bool>());

  // An older version and a backup without the optional collections are read by the same rules.
  auto older = call(run, "backup.import", {{"fileName", "old.penlore"}, {"text", compressed(withVersion(1))}});
  EXPECT_TRUE(older.ok()) << older.errorMessage();
}

}  // namespace
}  // namespace penlore::workspace
