// Version history through the real program on the manual clock: manual snapshots with their
// numbering, titles and word counts; every automatic rule at its threshold and one short of it;
// the closing version when the writer leaves a script; the first-of-day checkpoint; restore (the
// text comes back as an edit and a snapshot of the replaced text is kept); rename and delete with
// what they queue for sync; pruning; and versions kept across a restart.

#include "store/version_history.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

#include "editor/editor.h"
#include "editor/stored_form.h"
#include "store/database.h"
#include "store/database_provider.h"
#include "store/lz_string.h"
#include "store/record_service.h"
#include "store/script_store.h"
#include "store/sync_queue.h"
#include "store/version_records.h"
#include "workspace/script_session.h"
#include "workspace/tests/program_run.h"

namespace penlore::workspace {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr common::Millis kDay = 86'400'000;
// From the last keystroke to the saved content reaching the version history: the autosave's
// delay, then the saving indicator's minimum.
constexpr common::Millis kUntilSaved = 2000 + 300;

// The separator comes before each word but the first, so three words give "word word word" with no
// space at the ends, and 0 gives an empty text. A caller that appends to existing text has to add
// its own space.
std::string words(std::size_t n, const std::string& word = "word") {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += (i ? " " : "") + word;
  return text;
}

// A stored document holding `n` words.
std::string documentOf(std::size_t n) {
  // The smallest tree the word count walks: one run in one paragraph under root. With a single run
  // the count is exactly n, since a run's end also ends a word.
  json run = {{"type", "text"}, {"text", words(n)}};
  json paragraph = {{"type", "script-paragraph"}, {"children", json::array({run})}};
  json root = {{"children", json::array({paragraph})}};
  return json{{"root", root}}.dump();
}

// One run of the program over the directory it is given. A second one on the same directory, after
// the first has closed, stands for a restart.
struct Program : testing::ProgramRun {
  explicit Program(const fs::path& root) : ProgramRun(root) {
    // Subscribed before start(), so toasts shown while the program starts are collected too.
    app.subscribe([this](const std::string& event, const json& data) {
      if (event == "toast") toasts.push_back(data);
    });
    start();
  }
  // Closing in the destructor's body lets the program still send toasts to this object, whose
  // members are destroyed only afterwards. The flag keeps a test that closed the window itself
  // from closing twice.
  ~Program() {
    if (!closed) close();
  }
  void closeWindow() {
    close();
    closed = true;
  }
  // Each script gets a project of its own. Creating it also makes it the active script once the
  // pending work has run, so tests can type straight away and a script created earlier is left
  // behind.
  std::string newScript(const std::string& title) {
    const std::string projectId = call("projects.createProject", {{"name", title + " project"}})["id"];
    const std::string scriptId = call("projects.createScript", {{"title", title}, {"projectId", projectId}})["id"];
    clock().runPending();
    EXPECT_EQ(session().activeScriptId(), scriptId);
    return scriptId;
  }
  void open(const std::string& scriptId) {
    call("script.loadAndActivate", {{"scriptId", scriptId}});
    // Activation finishes in scheduled work, so the session is asked for its active script only
    // after that has run.
    clock().runPending();
    EXPECT_EQ(session().activeScriptId(), scriptId);
  }
  // Types at the caret (the end of what was typed before).
  void type(const std::string& text) {
    // The operations are sent with the version of the document they are meant for, so a new
    // snapshot is taken before each piece of typing.
    json snapshot = call("editor.snapshot");
    call("editor.apply", {{"version", snapshot["version"]},
                          {"ops", json::array({{{"op", "insertText"}, {"text", text}}})}});
  }
  // Blocks are joined with line breaks, so two paragraphs compare as "a\nb". This reads the live
  // document, which may be ahead of what has been saved.
  std::string editorText() {
    std::string out;
    const editor::Document& doc = session().editor()->document();
    for (std::size_t i = 0; i < doc.size(); ++i) out += (i ? "\n" : "") + doc.block(i).text();
    return out;
  }
  ScriptSession& session() { return *initializer->session(); }
  store::ScriptStore& scripts() { return session().scripts(); }
  store::VersionHistory& history() { return session().versions(); }
  store::Database& db() { return *initializer->database().get().value(); }
  // The script's version records, newest first.
  std::vector<json> versions(const std::string& scriptId) {
    // Read from the database and not from the script store, so tests can check the stored records,
    // with their content, apart from the list shown to the user.
    store::Query query = store::Query::where("scriptId", scriptId);
    query.orderBy = "createdAt";
    query.descending = true;
    return db().find("script_versions", query).value();
  }
  std::vector<std::string> titles(const std::string& scriptId) {
    std::vector<std::string> out;
    for (const json& v : versions(scriptId)) out.push_back(v["title"]);
    return out;
  }
  // The sync operations queued for a record (the queue's buffer written first).
  std::vector<json> queued(const std::string& documentId) {
    EXPECT_TRUE(session().records().queue().flush().ok());
    return db().find("sync_queue", store::Query::where("documentId", documentId)).value();
  }
  // A toast's title is a list of parts, each with a key or a plain text. Only the first part is
  // read: for a key followed by the version's name, the key is returned. Without toasts the result
  // is empty.
  std::string lastToastKey() const {
    return toasts.empty() ? "" : toasts.back()["title"][0].value("key", toasts.back()["title"][0].value("text", ""));
  }
  std::vector<json> toasts;
  bool closed = false;
};

// The base class supplies the directory and the captured log that the tests use as root and logs.
class VersionHistoryTest : public testing::ProgramTest {};

TEST_F(VersionHistoryTest, SnapshotsAreNumberedTitledCountedAndQueuedAndNumbersFreedOnlyFromTheTop) {
  Program program(root);
  const std::string scriptId = program.newScript("Pilot");

  // An empty script has nothing to keep.
  EXPECT_TRUE(program.call("versions.createSnapshot", {{"title", nullptr}}).is_null());
  EXPECT_EQ(program.lastToastKey(), "toasts.history.cannotCreateSnapshotEmpty");
  EXPECT_TRUE(program.versions(scriptId).empty());

  // The count of 7 takes INT., HOUSE, the dash alone, DAY, Mary, waits and here. The double space
  // adds no empty word, and the tab separates like a space.
  program.type("INT. HOUSE - DAY  Mary waits\there.");
  json first = program.call("versions.createSnapshot", {{"title", "  First draft "}});
  EXPECT_EQ(program.lastToastKey(), "toasts.history.snapshotCreated");
  // A title of nothing but spaces counts as no title and takes the version's number, just as null
  // does; other titles are trimmed.
  json second = program.call("versions.createSnapshot", {{"title", "   "}});
  json third = program.call("versions.createSnapshot", {{"title", nullptr}});
  EXPECT_EQ(first["title"], "First draft");
  EXPECT_EQ(second["title"], "Version 2");
  EXPECT_EQ(third["title"], "Version 3");

  std::vector<json> records = program.versions(scriptId);
  ASSERT_EQ(records.size(), 3u);
  // The list runs from the newest to the oldest, so the last entry is the first snapshot.
  const json& record = records.back();
  EXPECT_EQ(record["id"], "version-" + scriptId + "-1-" + std::to_string(record["createdAt"].get<common::Millis>()));
  EXPECT_EQ(record["versionNumber"], 1);
  EXPECT_EQ(record["isAutoSave"], false);
  EXPECT_EQ(record["wordCount"], 7);
  EXPECT_EQ(record["syncStatus"], "pending");
  EXPECT_EQ(record["createdBy"], program.session().userId());
  EXPECT_EQ(record["content"], editor::writeStoredDocument(program.session().editor()->document()));
  // A new version is queued for sync exactly once, as a create.
  ASSERT_EQ(program.queued(record["id"]).size(), 1u);
  EXPECT_EQ(program.queued(record["id"])[0]["operation"], "create");
  // The store lists them newest first, without their content.
  const json& listed = program.scripts().scriptVersions();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0]["id"], third["id"]);
  EXPECT_FALSE(listed[0].contains("content"));
  EXPECT_EQ(listed[0]["wordCount"], 7);

  // Deleting the newest frees its number; deleting one below it does not.
  EXPECT_EQ(program.call("versions.delete", {{"versionId", third["id"]}}), true);
  EXPECT_EQ(program.lastToastKey(), "toasts.history.versionDeleted");
  // The next number is one above the highest that is left. With 3 deleted, 2 is the highest and 3
  // is given again.
  EXPECT_EQ(program.call("versions.createSnapshot", {{"title", nullptr}})["versionNumber"], 3);
  EXPECT_EQ(program.call("versions.delete", {{"versionId", second["id"]}}), true);
  // Now 1 and 3 are left after deleting 2, so the new version gets 4. Counting the versions would
  // give 3 a second time.
  EXPECT_EQ(program.call("versions.createSnapshot", {{"title", nullptr}})["versionNumber"], 4);
  // The record is already gone, so deleting it again reports failure to the caller and to the
  // user.
  EXPECT_EQ(program.call("versions.delete", {{"versionId", second["id"]}}), false);
  EXPECT_EQ(program.lastToastKey(), "toasts.history.failedDeleteVersion");
}

TEST_F(VersionHistoryTest, TheWordCountWalksTheTextsUnderRootAndCountsNothingThatDoesNotParse) {
  struct Case {
    const char* name;
    std::string content;
    std::size_t words;
  };
  // Text split over runs counts per run: "Hel" and "lo there" give 3 words although they read as
  // two. The second case uses a no-break space and an ideographic space in UTF-8. Its literal is
  // cut after those bytes because a hex escape takes in as many hex digits as follow, so the d and
  // the e would become part of it.
  const std::vector<Case> cases = {
      {"runs each end a word", R"({"root":{"children":[{"children":[{"text":"Hel"},{"text":"lo there"}]}]}})", 3},
      {"white space of any kind", "{\"root\":{\"children\":[{\"text\":\" a\\tb\\n c\xC2\xA0" "d\xE3\x80\x80" "e \"}]}}", 5},
      {"comment runs and nested nodes", R"({"root":{"children":[{"children":[{"type":"inline-comment","children":[{"text":"two words"}]}]}]}})", 2},
      {"no root", R"({"text":"one two"})", 0},
      {"not JSON", R"({"root":{"children":[{"text":"one two")", 0},
      {"empty", "", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(store::countWords(c.content), c.words) << c.name;
}

// The state every rule starts from: a script whose newest version is an automatic one of 100
// words written at `base`.
struct RuleCase {
  const char* name;
  common::Millis at;      // after the newest version
  // The rules look at the difference from the newest version's 100 words, so 200 means 100 words
  // changed and 95 means 5.
  std::size_t words;      // of the saved content
  common::Millis before;  // no version yet this long after the save
  // Measured from the save, like the value before it. Each pair is one millisecond apart, which
  // pins the moment of the version exactly.
  common::Millis by;      // a version by then (0: none even 10 minutes later)
  // Null in the case where no version is expected, which is left before the title is compared.
  const char* title;
};

TEST_F(VersionHistoryTest, EachAutomaticRuleFiresAtItsThresholdAndNotShortOfIt) {
  // A change of 100 words gives a version after 1000 ms. With 5 words or more the age of the
  // newest version decides: from 120000 ms on it is again 1000 ms, below that 6000 ms. Under 5
  // words nothing is kept at any age, so 96 words gives none even after ten minutes.
  const std::vector<RuleCase> cases = {
      {"large edit at 100 words", 10'000, 200, 999, 1000, "Large edit"},
      {"99 words wait for the quiet period", 10'000, 199, 5999, 6000, "Autosave"},
      {"stale at 120000 ms and 5 words", 120'000, 105, 999, 1000, "Autosave"},
      {"119999 ms waits for the quiet period", 119'999, 105, 5999, 6000, "Autosave"},
      {"4 words are no meaningful change", 120'000, 96, 600'000, 0, nullptr},
      {"fewer words count as a change too", 10'000, 95, 5999, 6000, "Autosave"},
  };
  int n = 0;
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs in a directory of its own, since a version left by an earlier case would
    // shift the counts.
    Program program(root / std::to_string(n++));
    const std::string scriptId = program.newScript("Pilot");
    program.type(words(100));
    // The wait for the save and the second a large edit waits after it give the version that the
    // rules compare with.
    program.clock().advance(kUntilSaved + 1000);
    ASSERT_EQ(program.titles(scriptId), std::vector<std::string>{"Large edit"});
    const common::Millis base = program.versions(scriptId)[0]["createdAt"];

    // Moves the clock to exactly the age the case asks for, whatever time has passed since that
    // version. The difference stays positive because the smallest age, 10000 ms, is longer than
    // the setup.
    program.clock().advance(base + c.at - program.clock().now());
    // The content goes to the history directly and not through typing. That makes the moment of
    // the save exact, where the autosave would add its own delay.
    program.history().contentChanged(documentOf(c.words), scriptId);
    program.clock().advance(c.before);
    EXPECT_EQ(program.versions(scriptId).size(), 1u);
    // The wait before this was ten minutes for such a case, and the single version has already
    // been checked.
    if (!c.by) continue;
    program.clock().advance(c.by - c.before);
    std::vector<json> versions = program.versions(scriptId);
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0]["title"], c.title);
    EXPECT_EQ(versions[0]["isAutoSave"], true);
    // The new version must reach the list the user sees as well as the database.
    EXPECT_EQ(program.scripts().scriptVersions()[0]["id"], versions[0]["id"]);
  }
}

TEST_F(VersionHistoryTest, TheQuietPeriodStartsAgainWithEverySaveAndTheLastScheduledTitleWins) {
  Program program(root);
  const std::string scriptId = program.newScript("Pilot");
  program.type(words(100));
  program.clock().advance(kUntilSaved + 1000);
  ASSERT_EQ(program.versions(scriptId).size(), 1u);

  program.clock().advance(10'000);
  // Ten words changed and a version about ten seconds old: too little for a large edit and too new
  // for a stale one, so only the quiet period applies.
  program.history().contentChanged(documentOf(110), scriptId);
  program.clock().advance(4999);
  // This save comes 4999 ms after the first and starts the wait again. A timer left from the first
  // would fire 1001 ms later, well inside the 5999 ms checked next.
  program.history().contentChanged(documentOf(111), scriptId);
  program.clock().advance(5999);
  EXPECT_EQ(program.versions(scriptId).size(), 1u);
  program.clock().advance(1);
  EXPECT_EQ(program.titles(scriptId), (std::vector<std::string>{"Autosave", "Large edit"}));

  // A large edit scheduled and then overtaken by a stale one within the second: one version,
  // with the last title.
  program.clock().advance(200'000);
  // The newest version has 111 words, so 300 is a change of 189 and is scheduled as a large edit.
  program.history().contentChanged(documentOf(300), scriptId);
  program.clock().advance(500);
  // Against the same 111 words this is a change of 9, but the version is more than 120000 ms old,
  // so the stale rule applies. It replaces the waiting large edit, and the version comes a second
  // after this save.
  program.history().contentChanged(documentOf(120), scriptId);
  program.clock().advance(1000);
  EXPECT_EQ(program.titles(scriptId), (std::vector<std::string>{"Autosave", "Autosave", "Large edit"}));
  EXPECT_TRUE(logs.contains("[Version Service] Stale version detected (200s old)"));
}

TEST_F(VersionHistoryTest, TypingInAScriptWithoutVersionsGivesALargeEditASecondAfterTheSaveAndFewWordsNone) {
  Program program(root);
  const std::string big = program.newScript("Big");
  // Without a version to compare with, the count starts from nothing and the 150 words are the
  // whole change.
  program.type(words(150));
  // One millisecond short of the second that a large edit waits after the save has arrived.
  program.clock().advance(kUntilSaved + 999);
  EXPECT_TRUE(program.versions(big).empty());
  program.clock().advance(1);
  std::vector<json> versions = program.versions(big);
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(versions[0]["title"], "Large edit");
  EXPECT_EQ(versions[0]["wordCount"], 150);
  EXPECT_EQ(versions[0]["isAutoSave"], true);
  // Automatic versions go to sync just like manual ones.
  EXPECT_EQ(program.queued(versions[0]["id"]).size(), 1u);
  EXPECT_TRUE(logs.contains("[Version Service] Big change detected (150 words)"));
  EXPECT_TRUE(logs.contains("[Version Service] Created auto-version: Large edit"));

  const std::string small = program.newScript("Small");
  // Three words stay under the five needed for a change, so even a script without versions gets
  // none, however long it waits.
  program.type("Three small words");
  program.clock().advance(600'000);
  EXPECT_TRUE(program.versions(small).empty());
}

TEST_F(VersionHistoryTest, LeavingAScriptKeepsAVersionOfFiveChangedWordsAndNoneOfFour) {
  struct Case {
    const char* name;
    std::size_t added;
    bool saved;  // the autosave ran before the writer left
    bool kept;
  };
  const std::vector<Case> cases = {
      {"4 words saved", 4, true, false},
      {"5 words saved", 5, true, true},
      {"5 words typed just before leaving", 5, false, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program program(root / std::to_string(n++));
    // Created first so that the script under test is the active one, with another to leave it for.
    const std::string other = program.newScript("Other");
    const std::string scriptId = program.newScript("Pilot");
    program.type(words(100));
    program.clock().advance(kUntilSaved + 1000);
    ASSERT_EQ(program.versions(scriptId).size(), 1u);
    // The leading space keeps the first new word from joining the last old one. Without it, "word"
    // and "more" would become one word, and five added words would count as four.
    program.type(" " + words(c.added, "more"));
    // Long enough for the save but short of the quiet period, so no automatic version exists yet
    // when the writer leaves. In the unsaved case the words have to come from the text still in
    // the editor.
    if (c.saved) program.clock().advance(kUntilSaved);
    program.open(other);
    std::vector<std::string> expected = {"Large edit"};
    // The version made on leaving has its own title, "Auto-save", which tells it apart from the
    // "Autosave" of the timed rules.
    if (c.kept) expected.insert(expected.begin(), "Auto-save");
    EXPECT_EQ(program.titles(scriptId), expected);
    if (c.kept) {
      EXPECT_EQ(program.versions(scriptId)[0]["wordCount"], 100 + c.added);
    }
    // The timers of the script left behind are gone with it.
    program.clock().advance(600'000);
    // A timer that survived the change of script would have added another version here.
    EXPECT_EQ(program.titles(scriptId), expected);
  }
}

TEST_F(VersionHistoryTest, TheFirstScriptOpenedOnADayWithOnlyOlderVersionsGetsACheckpointAndTheSecondNone) {
  Program program(root);
  const std::string first = program.newScript("First");
  program.type("The first script.");
  // The snapshots matter for the next day: each script then has versions, but only older ones.
  program.call("versions.createSnapshot", {{"title", nullptr}});
  const std::string second = program.newScript("Second");
  program.type("The second script.");
  program.call("versions.createSnapshot", {{"title", nullptr}});
  // Opening a script the same day gives nothing.
  program.open(first);
  EXPECT_EQ(program.versions(first).size(), 1u);

  // Exactly 24 hours later is the next day whatever the hour was, so the versions of both scripts
  // are now older ones.
  program.clock().advance(kDay);
  program.open(first);
  std::vector<json> versions = program.versions(first);
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[0]["title"], "Autosave");
  EXPECT_EQ(versions[0]["isAutoSave"], true);
  EXPECT_TRUE(logs.contains("[Version Service] Creating first-of-day checkpoint"));
  // One checkpoint serves the day and not each script, so the second keeps its single version
  // although that is from the day before too.
  program.open(second);
  EXPECT_EQ(program.versions(second).size(), 1u);
}

TEST_F(VersionHistoryTest, RestoringBringsTheTextBackAsAnEditAfterASnapshotOfTheReplacedText) {
  Program program(root);
  const std::string scriptId = program.newScript("Pilot");
  program.type("The lamp turns.");
  json kept = program.call("versions.createSnapshot", {{"title", "Lamp"}});
  program.type(" The door opens.");
  program.clock().advance(1500);  // the typing and the restore are two steps of undo
  // Taken before the restore, as the text to find in the snapshot of what was replaced.
  const std::string changed = editor::writeStoredDocument(program.session().editor()->document());

  EXPECT_EQ(program.call("versions.restore", {{"versionId", kept["id"]}}), true);
  // The title comes in two parts, the message's key and the version's name with the closing quote.
  // lastToastKey would show only the key, so the whole list is compared.
  ASSERT_EQ(program.toasts.back()["title"],
            json::array({{{"key", "toasts.history.restoredTo"}}, {{"text", "Lamp\""}}}));
  // The flag marks a restore under way and has to be down again afterwards, here and after the
  // failures below.
  EXPECT_FALSE(program.scripts().isRestoringVersion());
  EXPECT_EQ(program.editorText(), "The lamp turns.");
  // A manual "Autosave" of the replaced text comes first, so the restore can be undone.
  std::vector<json> versions = program.versions(scriptId);
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[0]["title"], "Autosave");
  EXPECT_EQ(versions[0]["isAutoSave"], false);
  EXPECT_EQ(versions[0]["content"], changed);
  // The restored text is saved like any edit, and undo brings the replaced text back.
  program.clock().advance(kUntilSaved);
  EXPECT_EQ(program.db().findById("scripts", scriptId).value()->at("content"),
            editor::writeStoredDocument(program.session().editor()->document()));
  // A single undo has to take back the whole restore, because it was applied as one edit.
  program.call("editor.apply", {{"version", program.call("editor.snapshot")["version"]},
                                {"ops", json::array({{{"op", "undo"}}})}});
  EXPECT_EQ(program.editorText(), "The lamp turns. The door opens.");

  // A missing version and one whose content cannot be decompressed restore nothing.
  program.toasts.clear();
  EXPECT_EQ(program.call("versions.restore", {{"versionId", "version-missing"}}), false);
  EXPECT_EQ(program.lastToastKey(), "toasts.history.failedRestoreVersion");
  // A copy of a valid record keeps the fields the database requires; only the id and the way its
  // content is stored are changed.
  json broken = program.versions(scriptId).back();
  broken["id"] = "version-broken";
  broken["isCompressed"] = true;
  broken["content"] = "";
  ASSERT_TRUE(program.db().insert("script_versions", broken).ok());
  const std::string before = program.editorText();
  EXPECT_EQ(program.call("versions.restore", {{"versionId", "version-broken"}}), false);
  // The content has to be read before anything is replaced, so a failure leaves the text as it
  // was.
  EXPECT_EQ(program.editorText(), before);
  EXPECT_FALSE(program.scripts().isRestoringVersion());
}

TEST_F(VersionHistoryTest, RestoringMovesTheEditorToTheVersionsCaretInThePatchTheViewHears) {
  Program program(root);
  std::vector<json> patches;
  program.app.subscribe([&](const std::string& event, const json& data) {
    if (event == "editor.patch") patches.push_back(data);
  });
  program.newScript("Pilot");
  program.type("The lamp turns.");
  json snapshot = program.call("editor.snapshot");
  program.call("editor.apply", {{"version", snapshot["version"]},
                                {"ops", json::array({{{"op", "insertParagraph"}}})}});
  program.type("The door opens.");
  // "door", selected backwards, is the caret kept with the snapshot.
  snapshot = program.call("editor.snapshot");
  // The lambda reads the snapshot through a reference, so the keys come from the latest one
  // assigned, which holds both paragraphs.
  auto point = [&](std::size_t block, std::size_t offset) {
    return json{{"key", snapshot["blocks"][block]["key"]}, {"offset", offset}};
  };
  // In "The door opens." the word "door" runs from offset 4 to 8. With the anchor at 8 and the
  // focus at 4 the selection runs backwards, a direction the restore has to keep.
  program.call("editor.apply", {{"version", snapshot["version"]},
                                {"ops", json::array({{{"op", "setSelection"}, {"anchor", point(1, 8)}, {"focus", point(1, 4)}}})}});
  json kept = program.call("versions.createSnapshot", {{"title", "Door"}});
  // The writer moves to the top and types there.
  program.call("editor.apply", {{"version", snapshot["version"]},
                                {"ops", json::array({{{"op", "setSelection"}, {"anchor", point(0, 0)}, {"focus", point(0, 0)}},
                                                     {{"op", "insertText"}, {"text", "Now "}}})}});
  // Patches for the typing are still waiting in the scheduler. Running it before the clear keeps
  // them out of what the restore is checked by.
  program.clock().runPending();
  patches.clear();

  ASSERT_EQ(program.call("versions.restore", {{"versionId", kept["id"]}}), true);
  const editor::Editor& restored = *program.session().editor();
  EXPECT_EQ(program.editorText(), "The lamp turns.\nThe door opens.");
  EXPECT_EQ(restored.selection().anchor, (editor::BlockPoint{1, 8}));
  EXPECT_EQ(restored.selection().focus, (editor::BlockPoint{1, 4}));
  // The view hears the restored document and its caret together.
  program.clock().runPending();
  ASSERT_FALSE(patches.empty());
  const json& selection = patches.back()["selection"];
  // The key is read again after the restore and not taken from the earlier snapshot, since the
  // view has to be given the key of the block as it is now.
  const json key = program.call("editor.snapshot")["blocks"][1]["key"];
  EXPECT_EQ(selection["anchor"], (json{{"key", key}, {"offset", 8}}));
  EXPECT_EQ(selection["focus"], (json{{"key", key}, {"offset", 4}}));
  // ...and is asked to bring it into sight.
  EXPECT_NE(patches.back().value("tags", json::array()).dump().find("\"scroll-into-view\""), std::string::npos);
}

TEST_F(VersionHistoryTest, RenameQueuesOnlyTheTitleAndBothSurviveARestart) {
  // Declared outside the block so that the ids outlive the first run and can be looked up in the
  // second.
  std::string scriptId, versionId;
  {
    Program program(root);
    scriptId = program.newScript("Pilot");
    program.type("The lamp turns.");
    versionId = program.call("versions.createSnapshot", {{"title", nullptr}})["id"];
    const std::string removed = program.call("versions.createSnapshot", {{"title", nullptr}})["id"];
    // A blank title is refused here, while a new snapshot with a blank title takes its number as
    // the title.
    EXPECT_EQ(program.call("versions.rename", {{"versionId", versionId}, {"title", "  "}}), false);
    EXPECT_EQ(program.lastToastKey(), "toasts.history.failedRenameVersion");
    EXPECT_EQ(program.call("versions.rename", {{"versionId", versionId}, {"title", "Table read"}}), true);
    EXPECT_EQ(program.lastToastKey(), "toasts.history.versionRenamed");
    EXPECT_TRUE(logs.contains("[Version Service] Renamed version: " + versionId + " to \"Table read\""));
    // The list starts with the newest, the version to be removed, so the renamed one is at index
    // 1.
    EXPECT_EQ(program.scripts().scriptVersions()[1]["title"], "Table read");
    std::vector<json> queued = program.queued(versionId);
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[1]["operation"], "update");
    // The update carries the id and the one changed field. The version's content already went out
    // with the create queued before it.
    EXPECT_EQ(queued[1]["data"], (json{{"id", versionId}, {"title", "Table read"}}));

    program.call("versions.delete", {{"versionId", removed}});
    EXPECT_EQ(program.queued(removed).back()["operation"], "delete");
    EXPECT_EQ(program.scripts().scriptVersions().size(), 1u);
    // Closes the first run before the second starts on the same directory.
    program.closeWindow();
  }
  Program again(root);
  // The session opens the last active script again by itself, which also loads the list of
  // versions checked below.
  ASSERT_EQ(again.session().activeScriptId(), scriptId);
  const json& listed = again.scripts().scriptVersions();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], versionId);
  EXPECT_EQ(listed[0]["title"], "Table read");
}

TEST_F(VersionHistoryTest, PruningKeepsTheNewest200AndOnePerDayAndWeekOfTheRestWithoutQueueingDeletes) {
  Program program(root);
  const std::string scriptId = program.newScript("Pilot");
  // Makes another script the active one, so that the seeded versions are read when the first is
  // opened and not missing from a list loaded earlier.
  const std::string other = program.newScript("Other");
  const common::Millis now = program.clock().now();
  // The records go straight into the database and are marked as synced, so nothing is queued for
  // them and a queued operation found later would come from the pruning. In each group i = 0 is
  // the newest and each further one is a minute older.
  auto seed = [&](const std::string& name, common::Millis createdAt, int number) {
    json record = {{"id", "version-" + name},   {"scriptId", scriptId}, {"versionNumber", number},
                   {"title", name},            {"content", "{}"},      {"createdAt", createdAt},
                   {"createdBy", "unknown"},   {"isAutoSave", true},   {"wordCount", 0},
                   {"syncStatus", "synced"},   {"localModifiedAt", createdAt}};
    auto inserted = program.db().insert("script_versions", record);
    ASSERT_TRUE(inserted.ok()) << inserted.errorMessage();
  };
  int number = 1;
  // Older than a year: none kept.
  for (int i = 0; i < 11; ++i) seed("ancient-" + std::to_string(i), now - 400 * kDay - i * 60'000, number++);
  // One week 100 days ago: the newest kept.
  for (int i = 0; i < 10; ++i) seed("week-" + std::to_string(i), now - 100 * kDay - i * 60'000, number++);
  // One day 5 days ago: the newest kept.
  for (int i = 0; i < 10; ++i) seed("day-" + std::to_string(i), now - 5 * kDay - i * 60'000, number++);
  // The newest 199, within the last hours.
  for (int i = 0; i < 199; ++i) seed("recent-" + std::to_string(i), now - 3'600'000 - i * 60'000, number++);

  program.open(scriptId);
  // The groups add up: 11 + 10 + 10 + 199 = 230. Opening the script adds and removes nothing.
  ASSERT_EQ(program.scripts().scriptVersions().size(), 230u);
  // The seeded versions count 0 words, so these 100 are a large edit. Its version is the 231st,
  // and the pruning comes with it.
  program.type(words(100));
  program.clock().advance(kUntilSaved + 1000);

  std::set<std::string> left;
  for (const json& v : program.versions(scriptId)) left.insert(v["title"]);
  // The new version and the 199 recent ones make up the newest 200, and one of the day and one of
  // the week are added: 202. The other 231 - 202 = 29 are the 11 ancient ones and 9 from each of
  // the two groups.
  EXPECT_EQ(left.size(), 202u);
  EXPECT_TRUE(left.count("Large edit"));
  // The oldest of the recent ones is the 200th from the top, the last place that is kept by number
  // alone.
  EXPECT_TRUE(left.count("recent-198"));
  EXPECT_TRUE(left.count("day-0") && !left.count("day-1"));
  EXPECT_TRUE(left.count("week-0") && !left.count("week-1"));
  EXPECT_FALSE(left.count("ancient-0"));
  EXPECT_TRUE(logs.contains("[Version Service] Pruning 29 old versions for script " + scriptId));
  EXPECT_EQ(program.scripts().scriptVersions().size(), 202u);
  EXPECT_TRUE(program.queued("version-day-1").empty());
}

}  // namespace
}  // namespace penlore::workspace
