// The warm-up of search's texts on the real program's database: small contents are prepared on
// the loop, large ones on the worker, and a text whose script changed meanwhile is not kept.
#include "workspace/search_warm_up.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include "store/database.h"
#include "store/search_index.h"
#include "store/search_service.h"
#include "workspace/script_session.h"
#include "workspace/tests/program_run.h"

namespace penlore::workspace {
namespace {

using nlohmann::json;

constexpr const char* kLargeId = "script-0123456789ab";

// A stored document of `paragraphs` action lines, the last one holding `last`.
std::string storedDocument(int paragraphs, const std::string& last) {
  // Every line but the last is the same filler, so a search for words of `last` can match only the
  // final block. With 600 paragraphs, 599 filler lines of 39 characters already give 23361
  // characters before the JSON around them.
  json children = json::array();
  for (int i = 0; i < paragraphs; ++i) {
    const std::string text = i + 1 == paragraphs ? last : "Rain drums on the tin roof of the shed.";
    children.push_back({{"type", "script-paragraph"},
                        {"scriptType", "action"},
                        {"children", json::array({{{"type", "text"}, {"text", text}, {"format", 0}}})}});
  }
  return json{{"root", {{"type", "root"}, {"children", children}}}}.dump();
}

// Runs the real program for its database and clock, and adds one large script beside the small
// sample. The tests build their own index and warm-up, so what the program's own warm-up prepares
// does not show in their checks.
class SearchWarmUpTest : public testing::ProgramTest {
 protected:
  void SetUp() override {
    testing::ProgramTest::SetUp();
    program = std::make_unique<testing::ProgramRun>(root);
    program->start();
    program->clock().runPending();
    session = program->initializer->session();
    // The large script starts as a copy of the sample's record, so it keeps the other fields, such
    // as those that make it one of the user's scripts. Only the id, title and content differ.
    json sample = session->database().findById("scripts", firstScriptId()).value().value();
    sampleId = sample["id"];
    sample["id"] = kLargeId;
    sample["title"] = "Large";
    sample["content"] = storedDocument(600, "The lantern gutters out.");
    // The content is plain JSON text, so a flag copied from a compressed sample would make readers
    // try to unpack it.
    sample["isCompressed"] = false;
    // Fails the set-up if the document is too small for the worker, since the tests would then no
    // longer cover that path.
    ASSERT_GE(sample["content"].get<std::string>().size(), kSearchWarmWorkerBytes);
    large = sample;
    ASSERT_TRUE(session->database().upsert("scripts", large).ok());
  }
  void TearDown() override {
    program->close();
    program.reset();
    testing::ProgramTest::TearDown();
  }
  std::string firstScriptId() {
    return program->invoke("app.stores").value()["ProjectsStore"]["privateProjects"][0]["scripts"][0]["id"];
  }
  // A warm-up whose worker jobs wait in `worker` until runWorker().
  std::unique_ptr<SearchWarmUp> warmUp(store::SearchIndex& index) {
    // Takes the program's clock and database but the caller's index. The worker is replaced by a
    // list, so a test decides when the work happens and what changes before it.
    return std::make_unique<SearchWarmUp>(program->clock(), session->database(), index,
                                          [this](std::function<void()> work) { worker.push_back(std::move(work)); });
  }
  void runWorker() {
    // Takes the jobs out of the list before running them, so a job queued meanwhile waits for the
    // next call and does not disturb the loop.
    auto work = std::move(worker);
    worker.clear();
    for (auto& w : work) w();
  }

  std::unique_ptr<testing::ProgramRun> program;
  // Owned by the program, so it is valid only until TearDown resets it.
  ScriptSession* session = nullptr;
  std::string sampleId;
  json large;
  std::vector<std::function<void()>> worker;
};

TEST_F(SearchWarmUpTest, SmallScriptsArePreparedOnTheLoopAndLargeOnesOnTheWorker) {
  store::SearchIndex index(session->database());
  auto warm = warmUp(index);
  warm->start(session->userId());
  program->clock().advance(kSearchWarmDelayMs - 1);
  EXPECT_EQ(index.size(), 0u) << "the warm-up began before the start-up's work was done";
  program->clock().advance(1);
  EXPECT_TRUE(index.contains(sampleId));
  EXPECT_FALSE(index.contains(kLargeId)) << "a large content was prepared on the loop";
  ASSERT_EQ(worker.size(), 1u);
  // The small script is done, but the warm-up counts as running until the worker's result has been
  // taken in.
  EXPECT_TRUE(warm->running());
  runWorker();
  // The worker's result is taken in on the loop, so the clock has to run once after the worker.
  program->clock().runPending();
  EXPECT_TRUE(index.contains(kLargeId));
  EXPECT_FALSE(warm->running());

  // The search that follows reads the prepared text: it finds the last line without reading it.
  auto results = store::searchScripts(session->database(), &index, "lantern gutters", session->userId());
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].scriptId, kLargeId);
  // The last of 600 blocks, counted from 0.
  EXPECT_EQ(results[0].matchIndex, 599u);
}

TEST_F(SearchWarmUpTest, ATextWhoseScriptChangedWhileItWasPreparedIsDropped) {
  store::SearchIndex index(session->database());
  auto warm = warmUp(index);
  warm->start(session->userId());
  // The worker's job now exists with the old text. The upsert below changes the script before that
  // job has run.
  program->clock().advance(kSearchWarmDelayMs);
  ASSERT_EQ(worker.size(), 1u);
  large["content"] = storedDocument(600, "The lantern burns on.");
  ASSERT_TRUE(session->database().upsert("scripts", large).ok());
  runWorker();
  program->clock().runPending();
  EXPECT_FALSE(index.contains(kLargeId)) << "the old text was kept for a changed script";
  // "lantern" stands in both the old and the new last line, so a hit alone would not tell them
  // apart. The excerpt does, and it has to come from the new content.
  auto results = store::searchScripts(session->database(), &index, "lantern", session->userId());
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].matchedText, "lantern");
  EXPECT_NE(results[0].excerpt.find("burns on"), std::string::npos) << results[0].excerpt;
}

TEST_F(SearchWarmUpTest, AWarmUpGoneOrRestartedIgnoresTheWorkersLateResult) {
  store::SearchIndex index(session->database());
  {
    auto warm = warmUp(index);
    warm->start(session->userId());
    program->clock().advance(kSearchWarmDelayMs);
    ASSERT_EQ(worker.size(), 1u);
    // Stopped with a job still queued. The job itself cannot be recalled, so its result has to be
    // refused when it arrives.
    warm->stop();
    runWorker();
    program->clock().runPending();
    EXPECT_FALSE(index.contains(kLargeId)) << "a stopped warm-up kept its worker's text";
    // The same object can be started again after a stop and waits the full delay again.
    warm->start(session->userId());
    program->clock().advance(kSearchWarmDelayMs);
    // runWorker() emptied the list, so this one job belongs to the second start. It outlives the
    // warm-up, which is destroyed at the end of the block, while the index lives on.
    ASSERT_EQ(worker.size(), 1u);
  }
  runWorker();  // the warm-up has gone: its result must not reach the index
  program->clock().runPending();
  EXPECT_FALSE(index.contains(kLargeId));
}

}  // namespace
}  // namespace penlore::workspace
