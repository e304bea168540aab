/*
 * Runs the script service, the autosave and the entity integration together on a temporary
 * database, with a clock that moves only when a test advances it. Content travels from the editor
 * through the autosave to the service, which compresses it and writes the record; in parallel the
 * integration extracts scenes, characters and the like into the store, the project tree and the
 * records. Tests steer the timing by holding compression work, holding reads, locking the database
 * or making an operation fail. They then compare what the service reports, what the record holds
 * and what the sync queue received. The order of load, openEditor and clock steps matters, because
 * an editor is built on a script that has already been loaded.
 */
#include "store/script_service.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sqlite3.h>

#include <memory>
#include <thread>

#include "common/log.h"
#include "editor/editor.h"
#include "editor/nodes.h"
#include "editor/stored_form.h"
#include "editor/transaction.h"
#include "store/autosave.h"
#include "store/content_manager.h"
#include "store/projects_store.h"
#include "store/script_integration.h"
#include "store/script_store.h"
#include "store/tests/store_helpers.h"

namespace penlore::store {
namespace {

using nlohmann::json;
using testing::saveOk;

// Gives content in the stored form of the editor, one block for each pair, so that it can be
// compared as a string with what comes back from the records.
std::string documentWith(const std::vector<std::pair<editor::ElementType, std::string>>& blocks) {
  editor::Document doc;
  for (const auto& [type, text] : blocks) doc.appendBlock(editor::makeScriptParagraph(type, text));
  return editor::writeStoredDocument(doc);
}

// The content stack of one application on a temporary database and the manual clock.
struct ScriptsFixture : testing::StoreFixture {
  // Both scripts are put in the project tree as well as in the records, since loading looks up the
  // script's metadata before its document. They start with empty content.
  ScriptsFixture()
      : service(clock, *records, content, scripts, projects),
        calculator(clock),
        integration(clock, service, scripts, projects, calculator) {
    projects.setPrivateProjects(json::array(
        {{{"id", "project-1"},
          {"name", "P"},
          {"scripts", json::array({newScriptSummary("script-a", "A"), newScriptSummary("script-b", "B")})}}}));
    saveOk(*records, "scripts", {{"id", "script-a"}, {"title", "A"}, {"projectId", "project-1"}, {"content", ""}});
    saveOk(*records, "scripts", {{"id", "script-b"}, {"title", "B"}, {"projectId", "project-1"}, {"content", ""}});
  }

  // Loads as the user's latest request: the shared cancel string must name the script before the
  // call, because a load that finds another id there gives up as cancelled.
  LoadOutcome load(const std::string& id) {
    LoadOutcome outcome;
    *cancel = id;
    // The callback writes to a local variable, so the load has to finish within the runPending
    // below. An outcome not reported by then comes back in its default state.
    service.loadAndActivateScript(id, cancel, [&](LoadOutcome o) { outcome = o; });
    clock.runPending();
    return outcome;
  }
  // Reads the database directly, past the service. The script must exist, as both the result and
  // the optional inside it are unwrapped unchecked.
  json record(const std::string& id) { return db->findById("scripts", id).value().value(); }
  // Asks the service, whose answer includes content still waiting to be written. Compare with
  // recordContent to tell a save that was asked for from one that reached the database.
  std::string storedContent(const std::string& id) {
    auto script = service.readScript(id);
    return script ? (*script)["content"].get<std::string>() : "<none>";
  }
  // The content as the record holds it, leaving out saves still waiting.
  std::string recordContent(const std::string& id) {
    json r = record(id);
    std::string stored = r.value("content", "");
    // The flag in the record, not the look of the text, decides whether the content is decoded.
    if (!r.value("isCompressed", false)) return stored;
    auto plain = decompressContent(stored);
    // The marker cannot equal a stored document, so a comparison fails visibly when decoding does.
    return plain ? plain->content : "<undecodable>";
  }
  // Counts the script entries in the sync queue as a measure of writes. Tests compare it before
  // and after a step, because the fixture's own records may already have entries.
  std::size_t scriptSaves() {
    std::size_t n = 0;
    for (const json& item : queueItems())
      if (item["collectionName"] == "scripts") ++n;
    return n;
  }
  // Opens the editor of a loaded script, as the workspace does.
  void openEditor(const std::string& id) {
    // The old autosave goes first, while its editor still exists: its destructor saves pending
    // edits, and it must not outlive the editor it watches.
    autosave.reset();
    editor = std::make_unique<editor::Editor>(clock);
    autosave = std::make_unique<ScriptAutosave>(clock, *editor, id, scripts, service, integration);
  }
  // Appends to the block and puts the caret at its end, so one call starts both the content save
  // and the caret save. The block's children are replaced by a single run, which loses any marks
  // they had.
  void type(std::size_t block, const std::string& text) {
    editor->update([&](editor::Transaction& tx) {
      editor::Block& b = tx.edit(block);
      b.children = {editor::makeTextRun(b.text() + text)};
      // The size is taken after the children were replaced: typing "Hello" into an empty block
      // puts the caret at 5.
      tx.setCaret(block, b.text().size());
    });
  }

  // Declaration order is construction order: the service is built from the managers and stores
  // above it, and the integration from the service and the calculator. Destruction runs backwards,
  // so the autosave goes first and can still save through the others.
  ContentManager content;
  ScriptStore scripts;
  ProjectsStore projects;
  ScriptService service;
  editor::EntityCalculator calculator;
  ScriptIntegration integration;
  CancellationRef cancel = std::make_shared<std::string>();
  std::unique_ptr<editor::Editor> editor;
  std::unique_ptr<ScriptAutosave> autosave;
};

// No compression worker is set here, so the compressed record can be read right after saveScript
// returns.
TEST(ScriptService, SaveScriptStoresContentThroughTheContentManager) {
  ScriptsFixture f;
  json error;
  // A save without an id is refused through the callback during the call itself, without the clock
  // moving.
  f.service.saveScript({{"title", "x"}}, [&](common::Result<json> r) { error = r.errorMessage(); });
  EXPECT_EQ(error, "Script ID is required");

  // 8000 equal letters are enough to be compressed and shrink well, while the "Short." document
  // further down is stored as it is.
  std::string large = documentWith({{editor::ElementType::Action, std::string(8000, 'a')}});
  f.service.saveScript({{"id", "script-a"}, {"content", large}});
  json stored = f.record("script-a");
  EXPECT_TRUE(stored["isCompressed"].get<bool>());
  EXPECT_EQ(stored["originalSize"], large.size());
  EXPECT_EQ(stored["compressedSize"], stored["content"].get<std::string>().size());
  EXPECT_LT(stored["compressedSize"].get<std::size_t>(), large.size());
  EXPECT_EQ(f.storedContent("script-a"), large);
  // Read again without the caches: the stored text alone gives the content.
  f.content.clearCaches();
  EXPECT_EQ(f.storedContent("script-a"), large);

  // Empty content leaves the content fields as they were.
  f.service.saveScript({{"id", "script-a"}, {"content", ""}, {"title", "Renamed"}});
  stored = f.record("script-a");
  EXPECT_TRUE(stored["isCompressed"].get<bool>());
  EXPECT_EQ(stored["originalSize"], large.size());

  std::string small = documentWith({{editor::ElementType::Action, "Short."}});
  f.service.saveScript({{"id", "script-b"}, {"content", small}});
  stored = f.record("script-b");
  EXPECT_FALSE(stored["isCompressed"].get<bool>());
  // Uncompressed content still fills in both sizes, with the same number, so readers of the record
  // need no special case.
  EXPECT_EQ(stored["compressedSize"], stored["originalSize"]);
  EXPECT_EQ(stored["content"], small);
}

TEST(ScriptService, LargeContentIsCompressedAwayFromTheLoopAndSavedInOrder) {
  ScriptsFixture f;
  std::vector<std::function<void()>> held;
  // The worker only collects the work, so the test decides when each compression runs. The
  // 20000-letter documents exceed the 10000 passed here and the small one does not.
  f.service.setCompressionWorker([&](std::function<void()> work) { held.push_back(std::move(work)); },
                                 10000);
  std::string first = documentWith({{editor::ElementType::Action, std::string(20000, 'a')}});
  std::string second = documentWith({{editor::ElementType::Action, std::string(20000, 'b')}});
  std::string small = documentWith({{editor::ElementType::Action, "small"}});
  int saved = 0;
  f.service.saveScript({{"id", "script-a"}, {"content", first}}, [&](common::Result<json> r) { saved += r.ok(); });
  f.service.saveScript({{"id", "script-a"}, {"content", second}}, [&](common::Result<json> r) { saved += r.ok(); });
  f.service.saveScript({{"id", "script-a"}, {"cursorPosition", "{}"}});  // no content: written at once
  EXPECT_EQ(f.record("script-a")["cursorPosition"], "{}");
  ASSERT_EQ(held.size(), 1u);  // one compression at a time per script
  EXPECT_EQ(f.record("script-a")["content"], "");
  // Reading the script meanwhile (opening it again) gives the newest content asked for.
  EXPECT_TRUE(f.storedContent("script-a") == second);
  // Running the work does not finish the save by itself: the result goes back to the loop, and
  // runPending lets it be written. That write then hands the second document to the worker, which
  // makes two works held.
  held[0]();
  f.clock.runPending();
  EXPECT_TRUE(f.recordContent("script-a") == first);
  ASSERT_EQ(held.size(), 2u);
  // A small save asked for now still comes after the large one before it.
  f.service.saveScript({{"id", "script-a"}, {"content", small}});
  // This one step writes two documents: the second large one, then the small one that was waiting
  // behind it.
  held[1]();
  f.clock.runPending();
  // Only the two large saves were given a callback, so the small save does not add to the count.
  EXPECT_EQ(saved, 2);
  // Once the large one is written, the small one goes at once, without the worker.
  EXPECT_EQ(held.size(), 2u);
  EXPECT_EQ(f.recordContent("script-a"), small);
  EXPECT_FALSE(f.service.hasQueuedSaves());
}

// A worker the test drains by hand, in any order, after the loop has moved on.
struct HeldWorker {
  // The lambda keeps a pointer to this object, so it has to stay where it is for as long as the
  // service may hand out work.
  void attach(ScriptService& service) {
    service.setCompressionWorker([this](std::function<void()> work) { works.push_back(std::move(work)); }, 10000);
  }
  void runLast() {
    // The work is taken out of the list before it runs, so that anything added meanwhile cannot
    // move it or be removed in its place. The list must not be empty.
    auto work = std::move(works.back());
    works.pop_back();
    work();
  }
  std::vector<std::function<void()>> works;
};

// 30000 letters put the document above the worker's threshold, and the letter shows which save a
// record came from.
std::string largeOf(char c) { return documentWith({{editor::ElementType::Action, std::string(30000, c)}}); }

// Saves largeOf(c) to script-a, noting "c ok" (or "c failed") once the save is reported.
void saveNoted(ScriptService& service, char c, std::vector<std::string>& reported) {
  // The list is held by reference and must live until the save is reported; the letter is copied
  // because the callback may run long after this function has returned.
  service.saveScript({{"id", "script-a"}, {"content", largeOf(c)}}, [&reported, c](common::Result<json> r) {
    reported.push_back(std::string(1, c) + (r.ok() ? " ok" : " failed"));
  });
}

// Saves a, b and c are asked for while a is still being compressed. The writes must be a and then
// c: b is passed over, because c already replaces it.
TEST(ScriptService, ACompressionFinishingAfterANewerSaveNeverLeavesTheOlderContentWritten) {
  ScriptsFixture f;
  HeldWorker worker;
  worker.attach(f.service);
  std::vector<std::string> written;
  // Reads the record back at every change, so the list shows each content that was in the
  // database, not just the final one.
  f.db->observe("scripts", [&](const ChangeEvent& e) {
    if (e.id == "script-a") written.push_back(f.recordContent("script-a"));
  });
  std::vector<std::string> reported;
  for (char c : {'a', 'b', 'c'}) saveNoted(f.service, c, reported);
  ASSERT_EQ(worker.works.size(), 1u);
  // The oldest compression ends only now, long after the newer saves were asked for.
  f.clock.advance(5000);
  // Ends the compression of a. Its write comes first even though it is out of date, and then c
  // alone goes to the worker.
  worker.runLast();
  f.clock.runPending();
  ASSERT_EQ(worker.works.size(), 1u) << "the newer saves wait for the older one's write";
  worker.runLast();
  f.clock.runPending();
  EXPECT_EQ(written.size(), 2u) << "the two newer saves are written once";
  // The check for emptiness comes first because back() on an empty vector is undefined.
  EXPECT_TRUE(!written.empty() && written.back() == largeOf('c'));
  EXPECT_TRUE(f.recordContent("script-a") == largeOf('c'));
  // The save of b is reported as done although its own text was never written, since the newer
  // text written in its place covers it. Callbacks keep the order in which the saves were asked
  // for.
  EXPECT_EQ(reported, (std::vector<std::string>{"a ok", "b ok", "c ok"}));
  EXPECT_FALSE(f.service.hasQueuedSaves());
}

TEST(ScriptService, ClosingWithACompressionStillOnTheWorkerWritesTheNewestContent) {
  ScriptsFixture f;
  HeldWorker worker;
  worker.attach(f.service);
  std::vector<std::string> reported;
  for (char c : {'a', 'b'}) saveNoted(f.service, c, reported);
  f.service.saveScript({{"id", "script-b"}, {"content", largeOf('z')}});
  // One work for each script: a for script-a and z for script-b. The save of b waits behind a and
  // has not reached the worker.
  ASSERT_EQ(worker.works.size(), 2u);
  // Nothing the worker holds has run: closing neither waits for it nor drops what it holds.
  f.service.drainSaves();
  EXPECT_TRUE(f.recordContent("script-a") == largeOf('b'));
  EXPECT_TRUE(f.recordContent("script-b") == largeOf('z'));
  EXPECT_TRUE(f.record("script-a")["isCompressed"].get<bool>());
  EXPECT_EQ(reported, (std::vector<std::string>{"a ok", "b ok"}));
  EXPECT_FALSE(f.service.hasQueuedSaves());
  // The worker finishing afterwards writes nothing over it.
  while (!worker.works.empty()) worker.runLast();
  f.clock.runPending();
  EXPECT_TRUE(f.recordContent("script-a") == largeOf('b'));
  EXPECT_TRUE(f.storedContent("script-a") == largeOf('b'));
}

// Another process (penlore-cli, a second penlore-web) writing to the same database file.
struct OtherWriter {
  // Opens a second connection to the file, so SQLite's locks apply between it and the database of
  // the fixture.
  explicit OtherWriter(const std::filesystem::path& file) {
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  }
  // Closing also rolls back a transaction left open, so a test that stops early does not leave the
  // lock behind. Declared after the fixture, the object is destroyed before it.
  ~OtherWriter() { sqlite3_close(db); }
  void exec(const char* sql) { EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
  sqlite3* db = nullptr;
};

TEST(ScriptService, ASaveMeetingAnotherWritersLockIsWrittenOnceWithTheNewestTextAndReportedOnlyThen) {
  ScriptsFixture f;
  // Taken before the lock, so that the writes of this test are counted as a difference.
  const std::size_t savesBefore = f.scriptSaves();
  common::LogCapture logs;
  OtherWriter other(f.db->file());
  // Takes the write lock at once without changing anything. Reading stays possible, which lets the
  // test look at the record while saves are refused.
  other.exec("BEGIN IMMEDIATE");
  const common::Millis lockedAt = f.clock.now();
  std::vector<std::string> reported;
  const std::string older = documentWith({{editor::ElementType::Action, "Older."}});
  const std::string newer = documentWith({{editor::ElementType::Action, "Newer."}});
  f.service.saveScript({{"id", "script-a"}, {"content", older}},
                       [&](common::Result<json> r) { reported.push_back(r.ok() ? "older saved" : r.errorMessage()); });
  f.clock.advance(100);
  // A caret saved meanwhile waits with the content instead of failing on the lock.
  f.service.saveScript({{"id", "script-a"}, {"cursorPosition", "{\"anchorPath\":[0]}"}},
                       [&](common::Result<json> r) { reported.push_back(r.ok() ? "caret saved" : r.errorMessage()); });
  f.service.saveScript({{"id", "script-a"}, {"content", newer}},
                       [&](common::Result<json> r) { reported.push_back(r.ok() ? "newer saved" : r.errorMessage()); });
  // Goes on from 100 ms to 300 ms in steps of 10, so a report that comes too early is shown with
  // its time.
  while (f.clock.now() < lockedAt + 300) {
    f.clock.advance(10);
    EXPECT_TRUE(reported.empty()) << "reported at " << f.clock.now() - lockedAt << " ms while the lock was held";
  }
  EXPECT_EQ(f.recordContent("script-a"), "");
  // Tried again after 100 ms, then 200 ms: a save asked for meanwhile waits for that turn.
  std::size_t attempts = 0;
  // Each matching line adds one, as the comparison yields a bool. Two failed attempts for three
  // saves show that the later saves did not try the lock on their own.
  for (const std::string& line : logs.lines()) attempts += line.find("[ScriptService] Database busy") != std::string::npos;
  EXPECT_EQ(attempts, 2u);
  // Meanwhile the script opens with the newest content asked for.
  EXPECT_EQ(f.storedContent("script-a"), newer);
  other.exec("COMMIT");
  // Long enough for the next attempt to come round now that the lock is free.
  f.clock.advance(2000);
  EXPECT_EQ(reported, (std::vector<std::string>{"older saved", "caret saved", "newer saved"}));
  EXPECT_EQ(f.recordContent("script-a"), newer);
  // The content and the caret came from separate saves and must both survive being joined into one
  // write.
  EXPECT_EQ(f.record("script-a")["cursorPosition"], "{\"anchorPath\":[0]}");
  EXPECT_EQ(f.scriptSaves(), savesBefore + 1) << "one write for both saves";
  EXPECT_FALSE(f.service.hasQueuedSaves());
}

TEST(ScriptService, ClosingWaitsForCompressionsStillRunning) {
  ScriptsFixture f;
  std::vector<std::thread> threads;
  // Real threads this time: the compression may be running, finished or not yet started when
  // drainSaves is called, and the outcome has to be the same.
  f.service.setCompressionWorker([&](std::function<void()> work) { threads.emplace_back(std::move(work)); },
                                 10000);
  std::string large = documentWith({{editor::ElementType::Action, std::string(50000, 'z')}});
  f.service.saveScript({{"id", "script-b"}, {"content", large}});
  f.service.drainSaves();
  // Read without running the loop first, so drainSaves itself must have done the write.
  EXPECT_TRUE(f.recordContent("script-b") == large);
  // Joined before the vector goes away, since destroying a joinable std::thread ends the process.
  // The checks above use EXPECT, which does not leave the test before this line.
  for (auto& t : threads) t.join();
  f.clock.runPending();  // the worker's late message changes nothing
  EXPECT_TRUE(f.storedContent("script-b") == large);
  EXPECT_FALSE(f.service.hasQueuedSaves());
}

TEST(ScriptService, LoadOfAScriptOutsideTheTreeLeavesTheStoreAlone) {
  ScriptsFixture f;
  common::LogCapture log;
  int notifications = 0;
  // Counts each notification, so even raising and lowering the loading flag would fail the test:
  // the script is looked up before the store is touched.
  f.scripts.observe([&](const Observable::Fields&) { ++notifications; });
  LoadOutcome outcome = f.load("script-zzz");
  EXPECT_FALSE(outcome.success);
  EXPECT_EQ(outcome.error, "Script not found");
  EXPECT_EQ(notifications, 0);
  EXPECT_TRUE(log.contains("Script metadata not found for ID: script-zzz"));
  EXPECT_FALSE(f.service.scriptExists("script-zzz"));
  EXPECT_TRUE(f.service.scriptExists("script-b"));
}

TEST(ScriptService, LoadFillsTheStoreFromTheRecords) {
  ScriptsFixture f;
  std::string content = documentWith({{editor::ElementType::Heading, "INT. A - DAY"}});
  f.service.saveScript({{"id", "script-a"}, {"content", content}, {"cursorPosition", "{\"anchorPath\":[0,0],\"anchorOffset\":2,\"focusPath\":[0,0],\"focusOffset\":2}"}});
  // The entities are put straight into the records, so whatever the store shows after the load was
  // read from the database.
  saveOk(*f.records, "characters", {{"id", "char-1"}, {"name", "JOHN"}, {"color", "red"}, {"scriptId", "script-a"}});
  saveOk(*f.records, "scenes", {{"id", "scene-1"}, {"number", 1}, {"title", "INT. A - DAY"}, {"documentOrder", 0},
                                {"characterIds", {"char-1", "char-gone"}}, {"scriptId", "script-a"}, {"color", "teal"}});
  saveOk(*f.records, "script_versions", {{"id", "v1"}, {"scriptId", "script-a"}, {"versionNumber", 1}, {"title", "old"},
                                         {"content", "x"}, {"createdAt", 100}, {"createdBy", "u"}, {"isAutoSave", true}});
  saveOk(*f.records, "script_versions", {{"id", "v2"}, {"scriptId", "script-a"}, {"versionNumber", 2}, {"title", "new"},
                                         {"content", "y"}, {"createdAt", 200}, {"createdBy", "u"}, {"isAutoSave", false}});
  std::vector<std::string> order;
  // Notes the first field of each notification, which is enough to see the order in which the
  // store is filled.
  f.scripts.observe([&](const Observable::Fields& fields) { order.push_back(fields.front()); });
  common::LogCapture log;
  LoadOutcome outcome = f.load("script-a");
  ASSERT_TRUE(outcome.success) << outcome.error;
  EXPECT_EQ(f.scripts.editorContent(), content);
  EXPECT_EQ(f.scripts.activeScriptId(), "script-a");
  ASSERT_EQ(f.scripts.scenes().size(), 1u);
  EXPECT_EQ(f.scripts.scenes()[0].color, "teal");
  ASSERT_EQ(f.scripts.scenes()[0].characters.size(), 1u);  // the unknown id is skipped
  EXPECT_EQ(f.scripts.scenes()[0].characters[0].name, "JOHN");
  ASSERT_EQ(f.scripts.scriptVersions().size(), 2u);
  // The records were saved oldest first, yet v2 leads: versions are listed newest first.
  EXPECT_EQ(f.scripts.scriptVersions()[0]["id"], "v2");
  // No title page was saved, so one is made up with the script's title and an empty author.
  EXPECT_EQ(f.scripts.titlePage()["title"], "A");
  EXPECT_EQ(f.scripts.titlePage()["author"], "");
  EXPECT_FALSE(f.scripts.isLoadingScript());
  EXPECT_EQ(f.projects.activeItemId(), "script-a");
  EXPECT_TRUE(log.contains("[ScriptLoader] Loaded entities from DB: {scenes: 1, outlines: 0, characters: 1"));
  EXPECT_TRUE(log.contains("[ScriptLoader] Successfully activated script: A"));
  // The store is filled in its fixed order, content first and the id last.
  std::vector<std::string> expected = {"isLoadingScript", "scriptVersions", "notes", "editorContent",
                                       "cursorPosition", "activeScript", "scenes", "outlines",
                                       "characters", "locations", "props", "scriptVersions",
                                       "notes", "titlePage", "activeScriptId", "isLoadingScript"};
  EXPECT_EQ(order, expected);
}

TEST(ScriptService, UnreadableContentMakesTheScriptUnloadableWithoutOverwritingIt) {
  ScriptsFixture f;
  // Written past the service, with a flag that promises compressed text the content does not hold.
  saveOk(*f.records, "scripts", {{"id", "script-a"}, {"content", "not compressed at all"}, {"isCompressed", true}});
  common::LogCapture log;
  LoadOutcome outcome = f.load("script-a");
  EXPECT_FALSE(outcome.success);
  EXPECT_EQ(outcome.error, "Script document not found");
  EXPECT_TRUE(log.contains("Error loading script: Failed to decompress content for script script-a"));
  // The content stays unset instead of becoming empty, so a failed load cannot be mistaken for an
  // empty script.
  EXPECT_FALSE(f.scripts.editorContent().has_value());
  EXPECT_EQ(f.record("script-a")["content"], "not compressed at all");
}

TEST(ScriptService, TheLastRequestedScriptWinsWhateverFinishesFirst) {
  ScriptsFixture f;
  std::vector<std::pair<std::string, std::function<void()>>> held;
  // The gate receives the reads of each load as a function and keeps them, so the test can choose
  // the order in which they finish.
  f.service.setReadGate([&](const std::string& id, std::function<void()> reads) {
    held.emplace_back(id, std::move(reads));
  });
  LoadOutcome a, b;
  *f.cancel = "script-a";
  // Both loads share one cancel string. Once it is changed to script-b below, the first load no
  // longer finds its own id in it.
  f.service.loadAndActivateScript("script-a", f.cancel, [&](LoadOutcome o) { a = o; });
  *f.cancel = "script-b";
  f.service.loadAndActivateScript("script-b", f.cancel, [&](LoadOutcome o) { b = o; });
  ASSERT_EQ(held.size(), 2u);
  common::LogCapture log;
  held[1].second();  // B's reads finish first
  // These reads do finish, but their result must be dropped: the cancel string now names B, so
  // nothing of A may reach the store.
  held[0].second();  // A's last
  EXPECT_TRUE(b.success);
  EXPECT_TRUE(a.cancelled);
  EXPECT_TRUE(log.contains("Script load cancelled - user switched to another script"));
  EXPECT_EQ(f.scripts.activeScriptId(), "script-b");
  EXPECT_EQ(f.scripts.activeScript()["title"], "B");
}

TEST(ScriptAutosave, LoadsOnceWithoutSavingAndSavesEditsAfterTheQuietTime) {
  ScriptsFixture f;
  ASSERT_TRUE(f.load("script-a").success);
  std::size_t saves = f.scriptSaves();
  f.openEditor("script-a");
  // A script with empty content opens with one empty action block, not with no blocks, so there is
  // always a place to type.
  ASSERT_EQ(f.editor->document().size(), 1u);
  EXPECT_EQ(f.editor->document().block(0).scriptType, "action");
  f.clock.advance(5000);
  EXPECT_EQ(f.scriptSaves(), saves);  // the initial load is not an edit

  f.type(0, "Hello");
  // Checks the quiet time to the millisecond: nothing is saved at 1999 ms and the content is there
  // at 2000.
  f.clock.advance(1999);
  EXPECT_EQ(f.storedContent("script-a"), "");
  f.clock.advance(1);
  EXPECT_TRUE(f.scripts.isSavingScript());
  EXPECT_NE(f.storedContent("script-a").find("Hello"), std::string::npos);
  // The store's copy is brought up to date with the save, so it does not fall behind the record.
  EXPECT_EQ(f.scripts.editorContent(), f.storedContent("script-a"));
  f.clock.advance(299);
  EXPECT_TRUE(f.scripts.isSavingScript());  // shown for at least 300 ms
  f.clock.advance(1);
  EXPECT_FALSE(f.scripts.isSavingScript());
  // The caret was saved too, 2000 ms after it last moved.
  EXPECT_TRUE(f.record("script-a").contains("cursorPosition"));
}

TEST(ScriptAutosave, AChangeTypedJustBeforeSwitchingGoesToItsOwnScript) {
  ScriptsFixture f;
  ASSERT_TRUE(f.load("script-a").success);
  f.openEditor("script-a");
  f.editor->update([](editor::Transaction& tx) { editor::setScriptType(tx.edit(0), editor::ElementType::Heading); });
  f.type(0, "INT. TYPED IN A - DAY");
  f.clock.advance(1500);  // 500 ms before the autosave would run
  // The store already belongs to script-b when openEditor below destroys the old autosave and
  // makes it save. It must therefore use the id it was created with, not the active one.
  ASSERT_TRUE(f.load("script-b").success);
  f.openEditor("script-b");
  // Also gives the extraction started by that late save time to finish, which the checks on scenes
  // below depend on.
  f.clock.advance(10000);
  EXPECT_NE(f.storedContent("script-a").find("INT. TYPED IN A - DAY"), std::string::npos);
  EXPECT_EQ(f.storedContent("script-b"), "");
  EXPECT_EQ(f.editor->document().block(0).text(), "");
  EXPECT_EQ(f.scripts.activeScriptId(), "script-b");
  // A's extraction finished after the switch: its scene went to A's records and A's tree entry,
  // not into the lists of the script now open.
  EXPECT_EQ(f.records->loadScenes("script-a").size(), 1u);
  EXPECT_EQ(f.projects.findScript("script-a")["sceneCount"], 1);
  EXPECT_EQ(f.projects.findScript("script-b")["sceneCount"], 0);
  EXPECT_TRUE(f.scripts.scenes().empty());
  EXPECT_TRUE(f.records->loadScenes("script-b").empty());
}

TEST(ScriptAutosave, ClosingSavesWhatIsPending) {
  ScriptsFixture f;
  ASSERT_TRUE(f.load("script-a").success);
  f.openEditor("script-a");
  f.type(0, "Last words");
  f.clock.advance(500);
  // Only 500 ms have passed, so neither the content nor the caret has been saved by its timer. The
  // destructor has to write both.
  f.autosave.reset();  // the window closes
  EXPECT_NE(f.storedContent("script-a").find("Last words"), std::string::npos);
  EXPECT_TRUE(f.record("script-a").contains("cursorPosition"));
}

TEST(ScriptAutosave, SceneReorderIsSavedAtOnceWithoutExtraction) {
  ScriptsFixture f;
  ASSERT_TRUE(f.load("script-a").success);
  f.openEditor("script-a");
  // Leaves an ordinary edit waiting, to show that the reorder saves it too and cancels the
  // extraction it would have led to.
  f.type(0, "pending");
  f.editor->update([](editor::Transaction& tx) {
    tx.insert(0, editor::makeScriptParagraph(editor::ElementType::Heading, "INT. MOVED - DAY"));
  }, {"scene-reorder"});
  // The clock has not moved since the update, so the save came from the update itself and not from
  // the quiet time.
  EXPECT_NE(f.storedContent("script-a").find("INT. MOVED - DAY"), std::string::npos);
  f.clock.advance(5000);
  EXPECT_EQ(f.calculator.calculations(), 0u);
  EXPECT_FALSE(f.scripts.isCalculatingEntities());
}

TEST(ScriptAutosave, RestoresTheCaretFiftyMillisecondsAfterLoading) {
  ScriptsFixture f;
  std::string content = documentWith({{editor::ElementType::Action, "Hello there"}});
  // Anchor 3 and focus 5 differ, so the test sees a whole selection restored and not just a single
  // position.
  f.service.saveScript({{"id", "script-a"}, {"content", content},
                        {"cursorPosition", "{\"anchorPath\":[0,0],\"anchorOffset\":3,\"focusPath\":[0,0],\"focusOffset\":5}"}});
  // Points at block 7 of a document that has one block, as a caret saved before the text was
  // shortened would.
  f.service.saveScript({{"id", "script-b"}, {"content", content},
                        {"cursorPosition", "{\"anchorPath\":[7,0],\"anchorOffset\":0,\"focusPath\":[7,0],\"focusOffset\":0}"}});
  ASSERT_TRUE(f.load("script-a").success);
  f.openEditor("script-a");
  f.clock.advance(49);
  EXPECT_NE(f.editor->selection().anchor.offset, 3u);
  f.clock.advance(1);
  EXPECT_EQ(f.editor->selection().anchor.offset, 3u);
  EXPECT_EQ(f.editor->selection().focus.offset, 5u);
  // Counted after the caret was restored, so a save caused by the restored selection would show up
  // in the next five seconds.
  std::size_t saves = f.scriptSaves();
  f.clock.advance(5000);
  EXPECT_EQ(f.scriptSaves(), saves);  // restoring the caret is not a move worth saving

  common::LogCapture log;
  ASSERT_TRUE(f.load("script-b").success);
  f.openEditor("script-b");
  f.clock.advance(50);
  EXPECT_TRUE(log.contains("[CursorPositionPlugin] Could not restore cursor - nodes not found at saved paths"));
  // A path that leads nowhere is logged, and the caret stays in the first block.
  EXPECT_EQ(f.editor->selection().anchor.block, 0u);
}

TEST(ScriptAutosave, ImportedContentReplacesTheDocumentAsAnEdit) {
  ScriptsFixture f;
  ASSERT_TRUE(f.load("script-a").success);
  f.openEditor("script-a");
  common::LogCapture log;
  std::string imported = documentWith({{editor::ElementType::Heading, "INT. IMPORTED - DAY"}});
  // The import works like a message: the autosave's editor takes it during this call and clears
  // it, so the same content is not loaded twice.
  f.scripts.setImportContent(imported);
  EXPECT_FALSE(f.scripts.importContent().has_value());
  EXPECT_EQ(f.editor->document().block(0).text(), "INT. IMPORTED - DAY");
  EXPECT_TRUE(log.contains("[ImportPlugin] Imported content loaded into editor"));
  f.clock.advance(2000);
  EXPECT_EQ(f.storedContent("script-a"), imported);
  // Unparsable content is cleared as well, and the document keeps its earlier text, because
  // nothing is replaced until the content has been read.
  f.scripts.setImportContent("{broken");
  EXPECT_TRUE(log.contains("[ImportPlugin] Failed to load imported content:"));
  EXPECT_FALSE(f.scripts.importContent().has_value());
  EXPECT_EQ(f.editor->document().block(0).text(), "INT. IMPORTED - DAY");
}

TEST(ScriptIntegration, ExtractionUpdatesStoreTreeAndRecords) {
  ScriptsFixture f;
  ASSERT_TRUE(f.load("script-a").success);
  f.projects.setChildrenOf("script-a", json::object());  // expanded in the tree
  saveOk(*f.records, "props", {{"id", "prop-old"}, {"name", "KNIFE"}, {"scriptId", "script-a"}});
  using T = editor::ElementType;
  auto scenes = [](bool inserted) {
    std::vector<std::pair<T, std::string>> blocks = {
        {T::Heading, "INT. KITCHEN - DAY"}, {T::Character, "JOHN"}, {T::Dialogue, "Hi."},
        {T::Heading, "EXT. GARDEN - NIGHT"}, {T::Heading, "INT. HALL - DAY"}, {T::Heading, "INT. ROOF - DAY"}};
    // Position 4 lies between the garden and hall headings. NEW becomes scene 3, the hall moves
    // from 3 to 4 and the roof from 4 to 5.
    if (inserted) blocks.insert(blocks.begin() + 4, {T::Heading, "INT. NEW - DAY"});
    return documentWith(blocks);
  };
  common::LogCapture log;
  f.integration.onEditorContentChange(scenes(false), "script-a", false);
  EXPECT_TRUE(f.scripts.isCalculatingEntities());
  // The results reach the store and the tree within 500 ms; the further 100 ms below are there for
  // the records.
  f.clock.advance(500);
  EXPECT_FALSE(f.scripts.isCalculatingEntities());
  ASSERT_EQ(f.scripts.scenes().size(), 4u);
  EXPECT_EQ(f.projects.findScript("script-a")["sceneCount"], 4);
  EXPECT_EQ(f.projects.scriptChildren()["script-a"]["scenes"].size(), 4u);
  EXPECT_EQ(f.projects.scriptChildren()["script-a"]["characters"][0]["name"], "JOHN");
  f.clock.advance(100);
  EXPECT_TRUE(log.contains("[Script Integration] All entities saved to database"));
  EXPECT_EQ(f.records->loadScenes("script-a").size(), 4u);
  EXPECT_TRUE(f.records->loadProps("script-a").empty());  // props the calculator does not give are deleted
  EXPECT_EQ(f.records->loadCharacters("script-a")[0]["name"], "JOHN");

  // The writer colours every scene and describes JOHN; a scene inserted above scene 3 renumbers
  // the later ones, which lose their colour.
  for (const auto& s : std::vector<SceneEntry>(f.scripts.scenes())) f.scripts.updateScene(s.id, {{"color", "red"}});
  f.scripts.updateCharacter(f.scripts.characters()[0].id, {{"description", "The cook"}});
  // Kept to show that the record under this id is removed once the scenes are renumbered.
  std::string oldThird = f.scripts.scenes()[2].id;
  f.integration.onEditorContentChange(scenes(true), "script-a", false);
  f.clock.advance(600);
  // A reference to the store's own list, valid only while nothing changes the scenes.
  const auto& now = f.scripts.scenes();
  ASSERT_EQ(now.size(), 5u);
  EXPECT_EQ(now[0].color, "red");
  EXPECT_EQ(now[1].color, "red");
  // Scene 3 is new, and scenes 4 and 5 got new numbers, so none of the three matches an earlier
  // scene whose colour could be carried over.
  for (std::size_t i = 2; i < 5; ++i) EXPECT_FALSE(now[i].color.has_value()) << i;
  // The extraction knows nothing of descriptions, so this one must be carried over from the
  // existing entry for JOHN.
  EXPECT_EQ(f.scripts.characters()[0].description, "The cook");
  auto stored = f.records->loadScenes("script-a");
  ASSERT_EQ(stored.size(), 5u);
  for (const json& s : stored) EXPECT_NE(s["id"], oldThird);
  // The field is missing from the record, in line with the store, where the colour is unset.
  EXPECT_FALSE(stored[4].contains("color"));
  EXPECT_EQ(f.records->loadCharacters("script-a")[0]["description"], "The cook");
}

// The order matters to anyone watching the calculating flag: it may drop only after the records
// are written, otherwise "done" could be seen while they were still missing.
TEST(ScriptIntegration, ACalculationsRecordsAreWrittenInTheLoopStepAfterTheStoresShowItAndCountAsInFlightUntilThen) {
  ScriptsFixture f;
  ASSERT_TRUE(f.load("script-a").success);
  std::vector<std::string> seen;
  // Attached after the load, so the notifications of the load itself are not recorded. Each entry
  // notes how many scenes the database holds at that very moment.
  f.scripts.observe([&](const Observable::Fields& fields) {
    for (const std::string& field : fields) {
      if (field == "scenes")
        seen.push_back("scenes shown: " + std::to_string(f.records->loadScenes("script-a").size()) + " stored, " +
                       std::to_string(f.integration.writesInFlight()) + " in flight");
      // The flag also notifies when it is raised; testing its value leaves just the moment it
      // drops.
      if (field == "isCalculatingEntities" && !f.scripts.isCalculatingEntities())
        seen.push_back("done: " + std::to_string(f.records->loadScenes("script-a").size()) + " stored, " +
                       std::to_string(f.integration.writesInFlight()) + " in flight");
    }
  });
  using T = editor::ElementType;
  f.integration.onEditorContentChange(documentWith({{T::Heading, "INT. ONE"}, {T::Heading, "INT. TWO"}}), "script-a",
                                      false);
  f.clock.advance(500);
  // The first entry has nothing stored and one write counted, so a caller that waits for the count
  // to reach zero does not miss the records still to come.
  EXPECT_EQ(seen, (std::vector<std::string>{"scenes shown: 0 stored, 1 in flight", "done: 2 stored, 0 in flight"}));
}

TEST(ScriptIntegration, OneCalculationIsWrittenInOneTransactionAndEveryChangeReachesTheSyncQueue) {
  ScriptsFixture f;
  ASSERT_TRUE(f.load("script-a").success);
  using T = editor::ElementType;
  // Each heading can be followed by one action line, which becomes the excerpt of its scene.
  // Calling it with false gives the same titles without excerpts.
  auto script = [](int scenes, bool withExcerpts) {
    std::vector<std::pair<T, std::string>> blocks;
    for (int i = 0; i < scenes; ++i) {
      blocks.push_back({T::Heading, "INT. ROOM " + std::to_string(i)});
      if (withExcerpts) blocks.push_back({T::Action, "Dust."});
    }
    return documentWith(blocks);
  };
  f.integration.onEditorContentChange(script(45, true), "script-a", false);
  f.clock.advance(500);
  EXPECT_EQ(f.records->loadScenes("script-a").size(), 45u);
  EXPECT_EQ(f.integration.writesInFlight(), 0u);
  // Reads the queue anew on each call and leaves out the script, character and other entries, so
  // the counts concern scenes alone.
  auto queuedScenes = [&] {
    std::vector<json> items;
    for (const json& item : f.queueItems())
      if (item["collectionName"] == "scenes") items.push_back(item);
    return items;
  };
  EXPECT_EQ(queuedScenes().size(), 45u);

  // The same calculation again changes no record, so nothing is written or queued.
  f.integration.onEditorContentChange(script(45, true), "script-a", false);
  f.clock.advance(500);
  EXPECT_EQ(queuedScenes().size(), 45u);

  // Killed before the commit of the next calculation: none of its records are there.
  f.db->setFaultInjector([](std::string_view operation, std::string_view) -> std::optional<common::Error> {
    // The individual writes succeed and only the commit fails. Records written in separate
    // transactions would leave some of the changes behind.
    if (operation == "commit") return common::Error{"killed", kStorageError};
    return std::nullopt;
  });
  common::LogCapture log;
  f.integration.onEditorContentChange(script(30, false), "script-a", false);
  f.clock.advance(500);
  EXPECT_TRUE(log.contains("[Script Integration] Error saving entities:"));
  auto stored = f.records->loadScenes("script-a");
  ASSERT_EQ(stored.size(), 45u);
  // The calculation had no excerpts, so finding "Dust." everywhere shows that no record was half
  // updated.
  for (const json& scene : stored) EXPECT_EQ(scene.value("excerpt", ""), "Dust.");
  EXPECT_EQ(queuedScenes().size(), 45u) << "nothing queued for what was not written";

  // Written: the excerpts are gone from the records and from what the queue carries to the server.
  f.db->setFaultInjector({});
  // The same content as in the failed attempt. It has to be written now, so a failed write must
  // not count as already done.
  f.integration.onEditorContentChange(script(30, false), "script-a", false);
  f.clock.advance(500);
  stored = f.records->loadScenes("script-a");
  ASSERT_EQ(stored.size(), 30u);
  for (const json& scene : stored) EXPECT_FALSE(scene.contains("excerpt"));
  std::vector<json> items = queuedScenes();
  ASSERT_EQ(items.size(), 45u + 45u);  // 30 saves (each dropping its excerpt) and 15 deletes
  std::size_t deletes = 0;
  // The first 45 entries belong to the first calculation and rightly carry excerpts, so the check
  // starts after them.
  for (std::size_t i = 45; i < items.size(); ++i) {
    if (items[i]["operation"] == "delete") {
      ++deletes;
      continue;
    }
    // The field must be absent from the queued data too, or the server would keep an excerpt that
    // no longer exists here.
    EXPECT_FALSE(items[i]["data"].contains("excerpt")) << items[i].dump();
  }
  EXPECT_EQ(deletes, 15u);
}

// Reconciling compares what the content yields with what the records hold and writes only when
// they differ.
TEST(ScriptIntegration, OpeningAScriptWhoseRecordsLagBehindItsContentWritesThemAgain) {
  ScriptsFixture f;
  using T = editor::ElementType;
  // The content was saved, and the process was killed before its extraction wrote anything.
  const std::string content = documentWith({{T::Heading, "INT. KITCHEN - DAY"}, {T::Character, "JOHN"}, {T::Dialogue, "Hi."}});
  // Saved directly as a record, so no extraction is started and the entities stay behind the
  // content.
  saveOk(*f.records, "scripts", {{"id", "script-a"}, {"content", content}});
  saveOk(*f.records, "scenes", {{"id", "scene-stale"}, {"number", 1}, {"title", "INT. OLD - DAY"}, {"documentOrder", 0}, {"scriptId", "script-a"}});
  ASSERT_TRUE(f.load("script-a").success);
  f.integration.reconcileEntities("script-a", content);
  // Reconciling does not wait out the 500 ms used after an edit: 10 ms are enough.
  f.clock.advance(10);
  auto scenes = f.records->loadScenes("script-a");
  // The stale scene is gone and not merely joined by the right one.
  ASSERT_EQ(scenes.size(), 1u);
  EXPECT_EQ(scenes[0]["title"], "INT. KITCHEN - DAY");
  EXPECT_EQ(f.records->loadCharacters("script-a")[0]["name"], "JOHN");
  EXPECT_EQ(f.scripts.characters()[0].name, "JOHN");
  // Opened again with matching records, nothing is written.
  const std::size_t queued = f.queueItems().size();
  // Switching away and back fills the store from the records again, so the second comparison does
  // not rest on lists left over from the first.
  ASSERT_TRUE(f.load("script-b").success);
  ASSERT_TRUE(f.load("script-a").success);
  f.integration.reconcileEntities("script-a", content);
  f.clock.advance(10);
  // Counts the whole queue, so an unneeded write of any synchronised record would be noticed.
  EXPECT_EQ(f.queueItems().size(), queued);
}

// Locations and characters are compared as sets would be: a different order alone is no change.
// Otherwise each opening would write and queue the same records again.
TEST(ScriptIntegration, OpeningAgainWritesNothingWhateverOrderTheRecordsComeBackIn) {
  ScriptsFixture f;
  using T = editor::ElementType;
  const std::string content = documentWith({{T::Heading, "INT. KITCHEN - DAY"}, {T::Character, "ZOE"}, {T::Dialogue, "Hi."},
                                            {T::Heading, "EXT. HARBOUR - NIGHT"}, {T::Character, "ADAM"}, {T::Dialogue, "Yes."},
                                            {T::Heading, "INT. POLICE STATION - DAY"}, {T::Character, "MIA"}, {T::Dialogue, "No."},
                                            {T::Heading, "EXT. ROOFTOP - NIGHT"}, {T::Character, "BEN"}, {T::Dialogue, "Go."}});
  // The database gives them back by id, which is not the order they appear in.
  auto found = editor::calculateEntities(content, "script-a");
  auto ids = [](const std::vector<editor::NamedEntity>& list) {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(item.id);
    return out;
  };
  ASSERT_FALSE(std::is_sorted(ids(found.locations).begin(), ids(found.locations).end()));
  ASSERT_FALSE(std::is_sorted(ids(found.characters).begin(), ids(found.characters).end()));
  saveOk(*f.records, "scripts", {{"id", "script-a"}, {"content", content}});
  ASSERT_TRUE(f.load("script-a").success);
  f.integration.reconcileEntities("script-a", content);
  f.clock.advance(1000);
  ASSERT_EQ(f.records->loadLocations("script-a").size(), 4u);
  ASSERT_TRUE(f.load("script-b").success);
  ASSERT_TRUE(f.load("script-a").success);
  // Started after the first reconciliation, whose own saving message would otherwise make the
  // check below fail.
  common::LogCapture log;
  f.integration.reconcileEntities("script-a", content);
  f.clock.advance(1000);
  EXPECT_FALSE(log.contains("Saving entities to database")) << "the records were written again";
  EXPECT_FALSE(f.scripts.isCalculatingEntities());
}

TEST(ScriptIntegration, CommentsMoveToTheSceneTheyNowLieIn) {
  ScriptsFixture f;
  ASSERT_TRUE(f.load("script-a").success);
  json note = {{"id", "note-1"}, {"scriptId", "script-a"}, {"sceneId", "scene-old"}, {"content", "c"},
               {"color", "yellow"}, {"inlineMarkId", "mark-1"}, {"createdBy", "u"},
               {"createdByName", "U"}, {"createdAt", 1}, {"updatedAt", 1}};
  saveOk(*f.records, "notes", note);
  // The note is placed in the store as well as in the records, because the new scene id has to
  // reach both.
  f.scripts.setNotes(json::array({note}));
  editor::Document doc;
  doc.appendBlock(editor::makeScriptParagraph(editor::ElementType::Heading, "INT. ONE - DAY"));
  // A heading without text does not count as a scene, so TWO is the second scene although it is
  // the third heading. Counting headings would attach the note to the wrong scene.
  doc.appendBlock(editor::makeScriptParagraph(editor::ElementType::Heading, ""));
  doc.appendBlock(editor::makeScriptParagraph(editor::ElementType::Heading, "INT. TWO - DAY"));
  editor::Block action = editor::makeScriptParagraph(editor::ElementType::Action);
  // The mark's id equals the note's inlineMarkId, and that is how the note is found in the text.
  action.children = {editor::makeCommentMark("here", "mark-1")};
  doc.appendBlock(action);
  common::LogCapture log;
  f.integration.onEditorContentChange(editor::writeStoredDocument(doc), "script-a", false);
  f.clock.advance(600);
  std::string second = f.scripts.scenes()[1].id;
  EXPECT_TRUE(log.contains("[Script Integration] Updating sceneId for 1 note(s)"));
  EXPECT_EQ(f.scripts.notes()[0]["sceneId"], second);
  EXPECT_EQ(f.records->loadNotes("script-a")[0]["sceneId"], second);
}

// Saving a new order only updates the scenes it is given. Unlike an extraction, it must not take a
// record missing from the list as deleted.
TEST(ScriptIntegration, ReorderedScenesAreSavedWithoutDeletingAnything) {
  ScriptsFixture f;
  ASSERT_TRUE(f.load("script-a").success);
  f.projects.setChildrenOf("script-a", json::object());  // expanded in the tree
  saveOk(*f.records, "scenes", {{"id", "scene-keep"}, {"number", 9}, {"title", "OLD"}, {"documentOrder", 9},
                                {"scriptId", "script-a"}});
  std::vector<SceneEntry> scenes(2);
  // The new order differs from the order of the ids, so a result sorted by id would be noticed.
  scenes[0] = {"scene-b", 1, "INT. B - DAY", std::nullopt, {}, 0, "red"};
  scenes[1] = {"scene-a", 2, "INT. A - DAY", "An excerpt", {}, 1, std::nullopt};
  std::vector<bool> flag;
  f.scripts.observe([&](const Observable::Fields& fields) {
    if (fields.front() == "isSavingEntities") flag.push_back(f.scripts.isSavingEntities());
  });
  common::LogCapture log;
  f.integration.saveReorderedScenes("script-a", scenes);
  // The clock has not moved, so the flag was raised and lowered again within the call.
  EXPECT_EQ(flag, (std::vector<bool>{true, false}));
  EXPECT_TRUE(log.contains("[Script Integration] Saving reordered scenes for script: script-a"));
  EXPECT_TRUE(log.contains("[Script Integration] Reordered scenes saved to database"));
  EXPECT_EQ(f.projects.scriptChildren()["script-a"]["scenes"][0]["id"], "scene-b");
  auto stored = f.records->loadScenes("script-a");
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0]["id"], "scene-b");
  EXPECT_EQ(stored[0]["color"], "red");
  EXPECT_EQ(stored[1]["excerpt"], "An excerpt");
  // The scene that was not passed in survives. Its documentOrder of 9 places it after the two
  // saved with 0 and 1.
  EXPECT_EQ(stored[2]["id"], "scene-keep");
}

TEST(ScriptIntegration, AFailedSaveClearsTheFlagAndIsNotVersioned) {
  ScriptsFixture f;
  int versioned = 0;
  f.integration.setOnContentSaved([&](const std::string&, const std::string&) { ++versioned; });
  f.db->setFaultInjector([](std::string_view op, std::string_view collection) -> std::optional<common::Error> {
    // Fails only the write of the script record; other operations go through.
    if (op == "upsert" && collection == "scripts") return common::Error{"disk I/O error", kStorageError};
    return std::nullopt;
  });
  common::LogCapture log;
  common::Status outcome;
  // The true asks for the script to be saved as well. The error comes back through the callback
  // before the call returns.
  f.integration.onEditorContentChange("{}", "script-a", true, [&](common::Status s) { outcome = s; });
  EXPECT_FALSE(outcome.ok());
  EXPECT_FALSE(f.scripts.isSavingScript());
  EXPECT_TRUE(log.contains("[Script Integration] Error saving script:"));
  f.db->setFaultInjector({});
  // Gives a late call time to arrive, so a count of zero means that none was scheduled.
  f.clock.advance(1000);
  EXPECT_EQ(versioned, 0);
  // The same save without the fault raises the count to one, which shows that the earlier zero
  // came from the failure and not from a callback that never runs.
  f.integration.onEditorContentChange("{}", "script-a", true);
  f.clock.advance(300);
  EXPECT_EQ(versioned, 1);
}

}  // namespace
}  // namespace penlore::store
