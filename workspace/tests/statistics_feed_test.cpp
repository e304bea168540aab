// The statistics dialog's figures through the real program: answered when a view starts
// watching, sent as "statistics" events only while one watches, once per burst of store changes
// and only when the figures changed.
#include "workspace/statistics_feed.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "editor/entity_calculator.h"
#include "interchange/script_statistics.h"
#include "store/script_store.h"
#include "workspace/script_session.h"
#include "workspace/tests/program_run.h"

namespace penlore::workspace {
namespace {

using nlohmann::json;

std::string documentOf(const std::vector<std::pair<std::string, std::string>>& blocks) {
  json children = json::array();
  for (const auto& [type, text] : blocks)
    children.push_back({{"type", "script-paragraph"},
                        {"scriptType", type},
                        {"children", json::array({{{"type", "text"}, {"text", text}}})}});
  return json{{"root", {{"type", "root"}, {"children", children}}}}.dump();
}

class StatisticsFeedTest : public testing::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    run.emplace(root);
    run->start();
    run->app.subscribe([this](const std::string& event, const json& data) {
      if (event == kStatisticsEvent) sent.push_back(data);
    });
  }
  void TearDown() override {
    run.reset();
    ProgramTest::TearDown();
  }
  store::ScriptStore& scripts() { return run->initializer->session()->scripts(); }
  json watch(bool on) { return run->invoke("statistics.watch", {{"watching", on}}).value(); }
  std::optional<testing::ProgramRun> run;
  std::vector<json> sent;
};

TEST_F(StatisticsFeedTest, AnswersTheOpenScriptsFiguresAsTheStoredDocumentGivesThem) {
  ASSERT_TRUE(scripts().editorContent());
  const std::string content = *scripts().editorContent();
  json figures = watch(true);
  // The same figures the command line gives for the document: entities extracted from it.
  editor::EntityLists entities = editor::calculateEntities(content, *scripts().activeScriptId());
  interchange::StatisticsInputs inputs;
  for (const auto& scene : entities.scenes) inputs.scenes.push_back({scene.title});
  for (const auto& c : entities.characters) inputs.characters.push_back({c.id, c.name, c.color});
  for (const auto& l : entities.locations) inputs.locations.push_back({l.id, l.name, l.color});
  json expected = json::parse(
      interchange::statisticsToJson(interchange::computeStatistics(std::optional<std::string_view>(content), inputs)));
  EXPECT_GT(figures["pages"].get<int>(), 0);
  EXPECT_EQ(figures["pages"], expected["pages"]);
  EXPECT_EQ(figures["runtimeText"], expected["runtimeText"]);
  EXPECT_EQ(figures["totalWords"], expected["totalWords"]);
  EXPECT_EQ(figures["scenes"], expected["scenes"]);
  EXPECT_EQ(figures["characters"], expected["characters"]);
  EXPECT_TRUE(sent.empty());
}

TEST_F(StatisticsFeedTest, SendsChangedFiguresOncePerBurstOnlyWhileWatched) {
  // Not watched: nothing is computed or sent.
  scripts().setEditorContent(documentOf({{"action", "One two three."}}));
  run->clock().runPending();
  EXPECT_TRUE(sent.empty());

  ASSERT_EQ(watch(true)["totalWords"], 3);
  // A new document and its character list in one turn: one event with both.
  scripts().setEditorContent(documentOf({{"character", "ANNA"}, {"dialogue", "Hello there."}}));
  scripts().setCharacters({{"c1", "Anna", "red", std::nullopt}});
  EXPECT_TRUE(sent.empty());  // computed after the burst, not inside it
  run->clock().runPending();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["dialogueWords"], 2);
  EXPECT_EQ(sent[0]["characterRows"][0]["words"], 2);
  EXPECT_EQ(sent[0]["characters"], 1);

  // The same figures again: nothing new to send.
  scripts().setEditorContent(documentOf({{"character", "ANNA"}, {"dialogue", "Hello  there."}}));
  run->clock().runPending();
  EXPECT_EQ(sent.size(), 1u);

  // A field the figures do not read sends nothing either.
  scripts().setIsSavingScript(true);
  run->clock().runPending();
  EXPECT_EQ(sent.size(), 1u);

  // Opened twice (a page reloaded with the dialog open), closed once: closed.
  ASSERT_FALSE(watch(true).is_null());
  EXPECT_TRUE(watch(false).is_null());
  scripts().setEditorContent(documentOf({{"action", "Gone."}}));
  run->clock().runPending();
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(StatisticsFeedTest, WithoutDocumentTextOnlyTheListsCount) {
  scripts().setEditorContent(std::nullopt);
  scripts().setCharacters({{"c1", "Anna", "", std::nullopt}});
  json figures = watch(true);
  EXPECT_EQ(figures["pages"], 0);
  EXPECT_EQ(figures["runtimeText"], "0 min");
  EXPECT_EQ(figures["characters"], 1);
  EXPECT_TRUE(figures["characterRows"].empty());
  EXPECT_TRUE(figures["elementRows"].empty());
}

}  // namespace
}  // namespace penlore::workspace
