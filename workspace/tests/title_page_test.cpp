// The title page through the real program on the manual clock: what opening a script shows and
// writes (nothing), the delayed save of a field change with the whole record, a failed save kept
// for the next change, a change that waits when the writer leaves the script or closes the
// window, the refusals, the collapsed state, and the exports printing what was saved.

#include "workspace/title_page_editor.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "common/log.h"
#include "store/database.h"
#include "store/database_provider.h"
#include "store/script_store.h"
#include "workspace/script_session.h"
#include "workspace/tests/program_run.h"

namespace penlore::workspace {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One run of the program over a data root. It starts on construction and closes on destruction,
// unless closeWindow() has already closed it; the flag prevents a second close. Building another
// Program on the same root acts as the next launch.
struct Program : testing::ProgramRun {
  explicit Program(const fs::path& root) : ProgramRun(root) { start(); }
  ~Program() {
    if (!closed) close();
  }
  void closeWindow() {
    close();
    closed = true;
  }
  // A new script in a project of its own, opened as the writer opens it.
  std::string newScript(const std::string& title) {
    const std::string projectId =
        call("projects.createProject", {{"name", title + " project"}})["id"];
    const std::string scriptId =
        call("projects.createScript", {{"title", title}, {"projectId", projectId}})["id"];
    // Opening the new script finishes in scheduled tasks, so they run before the active script is
    // checked.
    clock().runPending();
    EXPECT_EQ(session().activeScriptId(), scriptId);
    return scriptId;
  }
  void type(const std::string& field, const std::string& value) {
    call("titlePage.updateField", {{"field", field}, {"value", value}});
  }
  ScriptSession& session() { return *initializer->session(); }
  store::ScriptStore& scripts() { return session().scripts(); }
  store::Database& db() { return *initializer->database().get().value(); }
  // Empty means that no row exists. A failed read also returns empty, but marks the test as
  // failed, so it cannot pass for "nothing written".
  std::optional<json> record(const std::string& scriptId) {
    auto found = db().findById("script_metadata", titlePageRecordId(scriptId));
    EXPECT_TRUE(found.ok());
    return found.ok() && found.value() ? std::optional<json>(*found.value()) : std::nullopt;
  }
  // Counts the sync queue rows for the title page record alone; rows for the script itself carry
  // another document id.
  std::size_t queued(const std::string& scriptId) {
    store::Query query;
    query.whereField = "documentId";
    query.whereEquals = titlePageRecordId(scriptId);
    return db().find("sync_queue", query).value().size();
  }
  // Runs a request that a worker thread finishes to its answer.
  common::Result<json> run(const std::string& method, const json& params) {
    // The worker needs real time while its answer is delivered through the manual clock, so the
    // loop alternates between running pending tasks and yielding. The 60 second limit uses the
    // steady clock, because manual time would never reach it here.
    std::optional<common::Result<json>> out;
    app.invoke(method, params, [&](common::Result<json> r) { out = std::move(r); });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!out && std::chrono::steady_clock::now() < giveUp) {
      clock().runPending();
      if (!out) std::this_thread::yield();
    }
    EXPECT_TRUE(out.has_value()) << method << " did not answer";
    return out.value_or(common::Result<json>::failure("no answer"));
  }
  bool closed = false;
};

const json kEmptyPage = {{"title", ""},     {"author", ""},      {"writtenBy", ""}, {"basedOn", ""},
                         {"draftDate", ""}, {"contactInfo", ""}, {"copyright", ""}};

// Overlays the given fields on the empty page. Comparing against the result checks the whole
// record: a field that is not named must be an empty string.
json pageWith(json fields) {
  json page = kEmptyPage;
  page.update(fields);
  return page;
}

class TitlePageTest : public testing::ProgramTest {
 protected:
  // The log lines that begin with `start`.
  std::vector<std::string> linesStarting(const std::string& start) {
    std::vector<std::string> out;
    for (const auto& line : logs.lines()) {
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test.
      if (line.rfind(start, 0) == 0) out.push_back(line);
    }
    return out;
  }
};

TEST_F(TitlePageTest, OpeningAScriptWithoutOneShowsItsTitleCollapsedAndWritesNothing) {
  Program program(root);
  const std::string scriptId = program.newScript("Pilot");
  EXPECT_EQ(program.scripts().titlePage(), pageWith({{"title", "Pilot"}}));
  EXPECT_TRUE(program.scripts().isTitlePageCollapsed());
  // The front end's mirror has it as well.
  EXPECT_EQ(program.call("app.stores")["ScriptStore"]["titlePage"]["title"], "Pilot");
  // Far longer than the save delay, so a save scheduled by merely opening the script would have
  // shown up by now.
  program.clock().advance(10000);
  EXPECT_FALSE(program.record(scriptId));
  EXPECT_EQ(program.queued(scriptId), 0u);

  // An open script without any title page gets the default one, still unwritten.
  program.scripts().clearTitlePage();
  EXPECT_EQ(program.scripts().titlePage(), pageWith({{"title", "UNTITLED"}}));
  program.clock().advance(10000);
  EXPECT_FALSE(program.record(scriptId));
}

TEST_F(TitlePageTest, AChangeIsInTheStoreAtOnceAndSavedOnce500MsAfterTheLastOne) {
  Program program(root);
  const std::string scriptId = program.newScript("Pilot");
  // Each change restarts the wait. The changes fall at 0, 300, 600 and 900 ms, so a wait counted
  // from the first would save at 500. Nothing is stored at 1399 ms, and the record appears at
  // 1400.
  for (const char* typed : {"T", "Th", "The"}) {
    program.type("title", typed);
    EXPECT_EQ(program.scripts().titlePage()["title"], typed);
    program.clock().advance(300);
  }
  program.type("title", "The End");
  program.clock().advance(499);
  EXPECT_FALSE(program.record(scriptId));
  EXPECT_TRUE(program.session().titlePage().changed());
  program.clock().advance(1);
  auto stored = program.record(scriptId);
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)["id"], "metadata-" + scriptId);
  EXPECT_EQ((*stored)["scriptId"], scriptId);
  const json expected = pageWith({{"title", "The End"}});
  // Compared field by field because the stored row also holds its id, script id and sync status,
  // so it never equals the bare page.
  for (const auto& [field, value] : expected.items()) {
    ASSERT_TRUE(stored->contains(field)) << field;
    EXPECT_EQ((*stored)[field], value) << field;
  }
  EXPECT_EQ((*stored)["syncStatus"], "pending");
  EXPECT_FALSE(program.session().titlePage().changed());
  program.clock().advance(5000);
  // Four changes lead to one write and one queue row, even after further waiting.
  EXPECT_EQ(linesStarting("[TitlePagePlugin] Saved metadata to database").size(), 1u);
  EXPECT_EQ(program.queued(scriptId), 1u);

  // The script keeps its own title; a rename leaves the title page's.
  EXPECT_EQ(program.session().activeScriptJson()["title"], "Pilot");
  const std::string projectId = program.session().activeScriptJson()["projectId"];
  program.call("projects.renameScript",
               {{"id", scriptId}, {"title", "Renamed"}, {"projectId", projectId}});
  EXPECT_EQ(program.session().activeScriptJson()["title"], "Renamed");
  EXPECT_EQ(program.scripts().titlePage()["title"], "The End");
  program.clock().advance(5000);
  EXPECT_EQ((*program.record(scriptId))["title"], "The End");
}

TEST_F(TitlePageTest, AFailedSaveIsLoggedAndKeptSoTheNextChangeSavesItAgain) {
  Program program(root);
  const std::string scriptId = program.newScript("Pilot");
  // Fails operations on the title page collection only; returning nullopt lets every other
  // collection work normally, so the rest of the program keeps running.
  program.db().setFaultInjector(
      [](std::string_view, std::string_view collection) -> std::optional<common::Error> {
        if (collection != "script_metadata") return std::nullopt;
        return common::Error{"disk I/O error", "storage"};
      });
  program.type("author", "Ada");
  program.clock().advance(500);
  program.db().setFaultInjector({});
  EXPECT_FALSE(program.record(scriptId));
  auto failed = linesStarting("[TitlePagePlugin] Failed to save metadata: ");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_NE(failed[0].find("disk I/O error"), std::string::npos) << failed[0];
  EXPECT_TRUE(linesStarting("[TitlePagePlugin] Saved metadata").empty());
  // The change still counts as unsaved after the failure, which is what lets a later save pick it
  // up.
  EXPECT_TRUE(program.session().titlePage().changed());

  // Only the draft date changes now, yet the author must be stored too: a save writes the whole
  // page, so it carries the value that failed before.
  program.type("draftDate", "May");
  program.clock().advance(500);
  auto stored = program.record(scriptId);
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)["author"], "Ada");
  EXPECT_EQ((*stored)["draftDate"], "May");
  EXPECT_FALSE(program.session().titlePage().changed());
}

TEST_F(TitlePageTest, AWaitingChangeIsSavedToItsOwnScriptWhenTheWriterLeavesItOrClosesTheWindow) {
  std::string first, second;
  {
    // The scope ends the first run before another program opens the same root, so the checks after
    // it read what reached the disk.
    Program program(root);
    first = program.newScript("First");
    program.type("author", "Ada");
    program.clock().advance(200);
    // Another script opens before the wait is over.
    second = program.newScript("Second");
    // Only 200 of the 500 ms have passed, so this record comes from leaving the script. It must
    // hold the first script's title and not that of the script now open.
    auto stored = program.record(first);
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["author"], "Ada");
    EXPECT_EQ((*stored)["title"], "First");
    EXPECT_EQ(program.scripts().titlePage(), pageWith({{"title", "Second"}}));
    program.clock().advance(5000);
    // The second script was opened but not edited, so it gets no record, and the first script's
    // finished save is not repeated.
    EXPECT_FALSE(program.record(second));
    EXPECT_EQ(program.queued(first), 1u);

    program.type("copyright", "© 2027 Ada");
    program.clock().advance(100);
    program.closeWindow();
  }
  // The next run finds both, each under its own script.
  Program program(root);
  ASSERT_EQ(program.session().activeScriptId(), second);
  EXPECT_EQ(program.scripts().titlePage(),
            pageWith({{"title", "Second"}, {"copyright", "© 2027 Ada"}}));
  program.call("script.open", {{"scriptId", first}});
  program.clock().runPending();
  EXPECT_EQ(program.scripts().titlePage(), pageWith({{"title", "First"}, {"author", "Ada"}}));

  // Closing the script (another view) saves what waits too.
  program.type("basedOn", "A novel");
  // The clock does not move between the change and this call, so the record read next can only
  // come from closing the script.
  program.session().closeActiveScript();
  EXPECT_EQ((*program.record(first))["basedOn"], "A novel");
}

TEST_F(TitlePageTest, BadRequestsAreRefusedWithTheirReasonAndChangeNothing) {
  Program program(root);
  const std::string scriptId = program.newScript("Pilot");
  struct Case {
    json params;
    std::string code;
    std::string message;
  };
  // Covers an unknown field, a missing value, a value of the wrong type and a missing field name.
  // Each must give its exact message, since the code is the same for all four.
  for (const Case& c :
       {Case{{{"field", "director"}, {"value", "X"}},
             "bad_params",
             "Unknown title page field: director"},
        Case{{{"field", "title"}}, "bad_params", "value is required"},
        Case{{{"field", "title"}, {"value", 3}}, "bad_params", "value must be a string"},
        Case{{{"value", "X"}}, "bad_params", "field is required"}}) {
    auto out = program.invoke("titlePage.updateField", c.params);
    ASSERT_FALSE(out.ok()) << c.params.dump();
    EXPECT_EQ(out.error().code, c.code) << c.params.dump();
    EXPECT_EQ(out.error().message, c.message) << c.params.dump();
  }
  EXPECT_EQ(program.scripts().titlePage(), pageWith({{"title", "Pilot"}}));
  EXPECT_FALSE(program.session().titlePage().changed());

  // With no script open even a valid field and value are refused, under a different code, and the
  // later wait shows that nothing was scheduled.
  program.session().closeActiveScript();
  auto closed = program.invoke("titlePage.updateField", {{"field", "title"}, {"value", "X"}});
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error().code, "no_script");
  program.clock().advance(5000);
  EXPECT_FALSE(program.record(scriptId));
}

TEST_F(TitlePageTest, ThePanelStartsCollapsedAndIsCollapsedOrExpandedByTheStore) {
  Program program(root);
  (void)program.newScript("Pilot");
  EXPECT_TRUE(program.scripts().isTitlePageCollapsed());
  program.call("titlePage.toggleCollapsed");
  EXPECT_FALSE(program.scripts().isTitlePageCollapsed());
  // Setting the state it already has changes nothing, unlike the toggle on either side of it,
  // which flips the panel each time.
  program.call("titlePage.setCollapsed", {{"collapsed", false}});
  EXPECT_FALSE(program.scripts().isTitlePageCollapsed());
  program.call("titlePage.toggleCollapsed");
  EXPECT_TRUE(program.scripts().isTitlePageCollapsed());
  EXPECT_EQ(program.invoke("titlePage.setCollapsed", {{"collapsed", "yes"}}).error().code,
            "bad_params");
}

// Extracts the text of page one with the external pdftotext program, writing to standard output.
// The layout option keeps the printed arrangement. If the tool is missing the result is empty, and
// the searches for printed text then fail. The smart pointer closes the pipe on return.
std::string pdfFirstPageText(const fs::path& pdf) {
  const std::string command = "pdftotext -f 1 -l 1 -layout '" + pdf.string() + "' - 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string text;
  char buffer[4096];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) text += buffer;
  return text;
}

TEST_F(TitlePageTest, TheExportsPrintTheSavedTitlePageOnTheFirstPage) {
  const fs::path downloads = root / "downloads";
  ::setenv("XDG_DOWNLOAD_DIR", downloads.c_str(), 1);
  Program program(root);
  const std::string scriptId = program.newScript("Pilot");
  // The edit names the document version it is based on, so that is read from a fresh snapshot.
  program.call("editor.apply",
               {{"version", program.call("editor.snapshot")["version"]},
                {"ops", json::array({{{"op", "insertText"}, {"text", "The lamp turns."}}})}});
  program.clock().advance(
      2000);  // the content's save: a script without content has nothing to print
  program.type("title", "Lighthouse");
  program.type("writtenBy", "Written by");
  program.type("author", "Ada Lovelace");
  program.type("draftDate", "December 2026");
  program.type("contactInfo", "ada@example.org\n555 0100");
  // Five fields change without the clock moving, so one wait covers them all. The exports come
  // after it because they print the saved record.
  program.clock().advance(kTitlePageSaveDelayMs);
  ASSERT_TRUE(program.record(scriptId));

  auto pdf = program.run("script.export", {{"kind", "pdf"}});
  ASSERT_TRUE(pdf.ok()) << pdf.errorMessage();
  const std::string firstPage =
      pdfFirstPageText(downloads / pdf.value()["fileName"].get<std::string>());
  // The title was typed as "Lighthouse" but is printed in capitals in the PDF, while the other
  // fields keep their case. The two contact lines are looked for separately.
  for (const char* printed : {"LIGHTHOUSE", "Written by", "Ada Lovelace", "December 2026",
                              "ada@example.org", "555 0100"}) {
    EXPECT_NE(firstPage.find(printed), std::string::npos) << printed << " not in:\n" << firstPage;
  }
  EXPECT_EQ(firstPage.find("The lamp turns."), std::string::npos)
      << "the screenplay starts on the next page";

  // Exports one format and reads the file back whole. A failed export marks the test and returns
  // an empty string, so the comparisons below fail too instead of reading a result that does not
  // exist.
  auto exported = [&](const char* kind) {
    auto file = program.run("script.export", {{"kind", kind}});
    EXPECT_TRUE(file.ok()) << kind << ": " << file.errorMessage();
    if (!file.ok()) return std::string();
    std::ifstream in(downloads / file.value()["fileName"].get<std::string>());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  // The line break in the contact field splits it into paragraphs here, so its second line has a
  // Contact paragraph of its own.
  const std::string fdx = exported("fdx");
  for (const char* paragraph : {"<Type>Title</Type>\n      <Text>Lighthouse</Text>",
                                "<Type>Author</Type>\n      <Text>Ada Lovelace</Text>",
                                "<Type>Contact</Type>\n      <Text>555 0100</Text>"}) {
    EXPECT_NE(fdx.find(paragraph), std::string::npos) << paragraph << " not in:\n" << fdx;
  }
  EXPECT_EQ(
      exported("fountain"),
      "Title: Lighthouse\nCredit: Written by\nAuthor: Ada Lovelace\nDraft date: December 2026\n"
      "Contact:\n   ada@example.org\n   555 0100\n\nThe lamp turns.");
}

}  // namespace
}  // namespace penlore::workspace
