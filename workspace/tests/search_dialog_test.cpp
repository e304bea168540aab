// The search dialog's core side on the real program: the 300 ms delay on the manual clock, the
// hint below two characters, the grouped results, the texts prepared from start-up, and opening
// a hit in another script (and giving up on one whose script is slow to load).
#include "workspace/search_dialog.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <vector>

#include "store/script_service.h"
#include "store/search_index.h"
#include "workspace/search_warm_up.h"
#include "workspace/script_session.h"
#include "workspace/tests/program_run.h"

namespace penlore::workspace {
namespace {

using nlohmann::json;

// Collects each search result event in order of arrival. Results come later than the answer to
// search.query, so a test moves the clock and then looks at this list.
struct Program : testing::ProgramRun {
  explicit Program(const std::filesystem::path& root) : ProgramRun(root) {
    app.subscribe([this](const std::string& event, const json& data) {
      if (event == kSearchResultsEvent) results.push_back(data);
    });
  }
  // Closes here and not in the base class: the subscription writes to results, which is destroyed
  // before the base destructor runs. An event sent while closing still finds the list alive.
  ~Program() { close(); }
  json stores() { return invoke("app.stores").value(); }
  std::vector<json> results;
};

class SearchDialogTest : public testing::ProgramTest {};

TEST_F(SearchDialogTest, SearchesThreeHundredMillisecondsAfterTheLastChange) {
  Program program(root);
  program.start();
  // One character is too short to search and only gets the hint. Two characters start the 300 ms
  // wait.
  EXPECT_EQ(program.invoke("search.query", {{"query", "c"}}).value()["status"], "hint");
  EXPECT_EQ(program.invoke("search.query", {{"query", "cu"}}).value()["status"], "searching");
  program.clock().advance(200);
  // Comes at 200 ms and restarts the wait. The search for "cu" would have been due at 300 ms,
  // while this one is due at 500 ms.
  const json last = program.invoke("search.query", {{"query", "cursor blinks"}}).value();
  EXPECT_EQ(last["status"], "searching");
  // Now at 499 ms: past the time of the first query but 1 ms before that of the second, so an
  // empty list also shows that the first was dropped.
  program.clock().advance(299);
  EXPECT_TRUE(program.results.empty()) << "searched before the input was still for 300 ms";
  program.clock().advance(1);
  ASSERT_EQ(program.results.size(), 1u) << "the superseded query was searched too";
  const json& done = program.results[0];
  // The run number ties a result to the query that asked for it, so a caller can tell it from the
  // answer to an earlier one.
  EXPECT_EQ(done["run"], last["run"]);
  EXPECT_EQ(done["query"], "cursor blinks");
  EXPECT_EQ(done["count"], 1);
  ASSERT_EQ(done["groups"].size(), 1u);
  EXPECT_EQ(done["groups"][0]["projectName"], "Your First Project");
  EXPECT_EQ(done["groups"][0]["scriptTitle"], "Untitled Screenplay");
  const json& hit = done["groups"][0]["results"][0];
  EXPECT_EQ(hit["type"], "script");
  EXPECT_EQ(hit["title"], "INT. WRITER'S BRAIN - DAY");
  EXPECT_EQ(hit["matchedText"], "cursor blinks");

  // A change below two characters, and closing, cancel the waiting search.
  ASSERT_TRUE(program.invoke("search.query", {{"query", "cursor"}}).ok());
  // A single blank cancels like any text below two characters. The query after it starts a fresh
  // wait, so that search.close has something of its own to cancel.
  ASSERT_TRUE(program.invoke("search.query", {{"query", " "}}).ok());
  ASSERT_TRUE(program.invoke("search.query", {{"query", "cursor"}}).ok());
  ASSERT_TRUE(program.invoke("search.close").ok());
  // Well past 300 ms, so a search that was not cancelled would have added a second result.
  program.clock().advance(1000);
  EXPECT_EQ(program.results.size(), 1u);
}

TEST_F(SearchDialogTest, LoadingTheUsersProjectsPreparesTheScriptsAhead) {
  {
    Program first(root);  // creates the sample project
    first.start();
    first.clock().runPending();
  }
  // A second start on the same directory, so the project is loaded from storage and not created.
  // The first program was closed at the end of its block.
  Program program(root);
  program.start();
  // Runs the work that is due now without reaching the warm-up delay, so the index must still be
  // without the script.
  program.clock().runPending();
  ScriptSession& session = *program.initializer->session();
  const std::string sampleId = program.stores()["ProjectsStore"]["privateProjects"][0]["scripts"][0]["id"];
  EXPECT_FALSE(session.searchIndex().contains(sampleId)) << "prepared while the start-up was still at work";
  program.clock().advance(kSearchWarmDelayMs);
  EXPECT_TRUE(session.searchIndex().contains(sampleId)) << "the sample script was not prepared";
  EXPECT_FALSE(session.searchWarmUp().running());
}

TEST_F(SearchDialogTest, OpeningAHitInAnotherScriptOpensItAndSelectsTheText) {
  Program program(root);
  program.start();
  const json sample = program.stores()["ProjectsStore"]["privateProjects"][0];
  const std::string sampleId = sample["scripts"][0]["id"];
  auto created = program.invoke("projects.createScript", {{"title", "Second"}, {"projectId", sample["id"]}});
  ASSERT_TRUE(created.ok()) << created.errorMessage();
  program.clock().runPending();
  // The new script has become the active one. Without this the hit would lie in the script already
  // open, and the test would not cover the change of script.
  ASSERT_NE(program.stores()["ScriptStore"]["activeScriptId"], sampleId);

  ASSERT_TRUE(program.invoke("search.query", {{"query", "INDEX CARDS"}}).ok());
  program.clock().advance(300);
  ASSERT_EQ(program.results.size(), 1u);
  const json hit = program.results[0]["groups"][0]["results"][0];
  // The match index counts blocks from 0: the heading is 0 and the action line below it is 1. The
  // upper-case query also shows that case is ignored.
  EXPECT_EQ(hit["matchIndex"], 1);
  auto opened = program.invoke("search.open", {{"resultId", hit["id"]}});
  ASSERT_TRUE(opened.ok()) << opened.errorMessage();
  program.clock().runPending();
  EXPECT_EQ(program.stores()["ScriptStore"]["activeScriptId"], sampleId);
  EXPECT_EQ(opened.value()["type"], "script");
  EXPECT_EQ(opened.value()["selected"], true);
  const json snapshot = program.invoke("editor.snapshot").value();
  const json& selection = snapshot["selection"];
  ASSERT_TRUE(selection.is_object()) << snapshot.dump().substr(0, 400);
  // "A cluttered attic of half-finished ideas. Index cards drift like snow."
  EXPECT_EQ(selection, json({{"anchor", {{"key", opened.value()["key"]}, {"offset", 42}}},
                             {"focus", {{"key", opened.value()["key"]}, {"offset", 53}}}}));

  // The results were forgotten when the dialog closed for the opening.
  EXPECT_FALSE(program.invoke("search.open", {{"resultId", hit["id"]}}).ok());
}

TEST_F(SearchDialogTest, AHitWhoseScriptTakesLongerThanFiveSecondsToLoadIsNotNavigatedTo) {
  Program program(root);
  program.start();
  const json sample = program.stores()["ProjectsStore"]["privateProjects"][0];
  const std::string sampleId = sample["scripts"][0]["id"];
  ASSERT_TRUE(program.invoke("projects.createScript", {{"title", "Second"}, {"projectId", sample["id"]}}).ok());
  program.clock().runPending();
  ASSERT_TRUE(program.invoke("search.query", {{"query", "INDEX CARDS"}}).ok());
  program.clock().advance(300);
  ASSERT_EQ(program.results.size(), 1u);
  const json hit = program.results[0]["groups"][0]["results"][0];

  // The script's reads from storage are held until the test lets them go.
  std::vector<std::function<void()>> held;
  // Stores the reads instead of running them, so the load stays pending for as long as the test
  // wants. The gate refers to held, which is destroyed before program, so it is replaced by an
  // empty one further down.
  program.initializer->session()->scriptService().setReadGate(
      [&held](const std::string&, std::function<void()> reads) { held.push_back(std::move(reads)); });
  std::optional<common::Result<json>> opened;
  // Invoked with a callback because the answer cannot come before the clock moves. An empty
  // optional means that it is still outstanding.
  program.app.invoke("search.open", {{"resultId", hit["id"]}}, [&](common::Result<json> r) { opened = std::move(r); });
  program.clock().runPending();
  // Shows that the opening got as far as reading the script, so the wait measured below is a wait
  // for storage.
  ASSERT_EQ(held.size(), 1u);
  program.clock().advance(4999);
  EXPECT_FALSE(opened.has_value()) << "gave up before 5000 ms";
  program.clock().advance(1);
  ASSERT_TRUE(opened.has_value()) << "still waiting after 5000 ms";
  // Giving up is not an error: the call succeeds with null in place of the opened hit.
  ASSERT_TRUE(opened->ok()) << opened->errorMessage();
  EXPECT_TRUE(opened->value().is_null()) << opened->value().dump();

  // The load finishing late opens the script but puts the caret nowhere near the hit.
  program.initializer->session()->scriptService().setReadGate({});
  // Runs the reads long after the answer was given, as slow storage would.
  for (auto& reads : held) reads();
  program.clock().advance(1000);
  EXPECT_EQ(program.stores()["ScriptStore"]["activeScriptId"], sampleId);
  const json selection = program.invoke("editor.snapshot").value()["selection"];
  // The selection may be null, so its type is tested before it is indexed. 42 and 53 are the
  // offsets the hit would have been selected at, as in the test above.
  EXPECT_FALSE(selection.is_object() && selection["anchor"]["offset"] == 42 && selection["focus"]["offset"] == 53)
      << selection.dump();
}

}  // namespace
}  // namespace penlore::workspace
