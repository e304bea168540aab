// The page view's page starts through the real program: sent only while the view is on, once per
// batch of operations and after its answer, only when they changed, never for a "scene-reorder"
// update; read whole through editor.pageStarts.
#include "workspace/page_view.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/page_metrics.h"
#include "editor/transaction.h"
#include "workspace/script_session.h"
#include "workspace/tests/program_run.h"

namespace penlore::workspace {
namespace {

using nlohmann::json;

std::string lines(int count, const std::string& word) {
  std::string text;
  for (int i = 0; i < count; ++i) text += word + " " + std::to_string(i) + "\n";
  return text;
}

class PageViewTest : public testing::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    run.emplace(root);
    run->start();
    ASSERT_NE(editor(), nullptr);
    run->app.subscribe([this](const std::string& event, const json& data) {
      if (event == kPageStartsEvent) sent.push_back(data);
    });
  }
  void TearDown() override {
    run.reset();
    ProgramTest::TearDown();
  }
  editor::Editor* editor() { return run->initializer->session()->editor(); }
  // One editor.apply batch; true when it was answered before anything posted ran.
  bool apply(const json& ops) {
    json version = run->invoke("editor.snapshot").value()["version"];
    bool answered = false;
    bool sentBeforeAnswer = false;
    const std::size_t before = sent.size();
    run->app.invoke("editor.apply", {{"version", version}, {"ops", ops}}, [&](common::Result<json> r) {
      EXPECT_TRUE(r.ok()) << r.errorMessage();
      answered = true;
      sentBeforeAnswer = sent.size() != before;
    });
    run->clock().runPending();
    return answered && !sentBeforeAnswer;
  }
  void setPagination(bool on) { ASSERT_TRUE(run->invoke("ui.setPaginationEnabled", {{"value", on}}).ok()); }
  // The starts of the open document as the core computes them, in the form the page gets.
  json expected() { return pageStartsJson(editor::calculatePageStarts(editor()->document())); }

  std::optional<testing::ProgramRun> run;
  std::vector<json> sent;
};

TEST_F(PageViewTest, StartsAreSentWhileOnOncePerBatchAndOnlyWhenTheyChange) {
  // Off: a long paste computes and sends nothing; a read gets no starts.
  ASSERT_TRUE(apply(json::array({{{"op", "selectAll"}}, {{"op", "paste"}, {"text", lines(100, "Walk")}}})));
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(run->invoke("editor.pageStarts").value(), json({{"starts", json::array()}}));

  setPagination(true);
  run->clock().runPending();
  const json first = run->invoke("editor.pageStarts").value();
  ASSERT_FALSE(first["starts"].empty());
  EXPECT_EQ(first, expected());
  EXPECT_EQ(first["starts"][0]["page"], 2);
  EXPECT_TRUE(sent.empty()) << "switching on sends nothing by itself; the page reads";

  // Typing that moves no page: nothing sent. A selection alone: nothing.
  EXPECT_TRUE(apply(json::array({{{"op", "insertText"}, {"text", "x"}}})));
  EXPECT_TRUE(apply(json::array({{{"op", "selectAll"}}})));
  EXPECT_TRUE(sent.empty());

  // A batch of many operations that adds pages: one event, after the answer, with every start.
  ASSERT_TRUE(apply(json::array({{{"op", "selectAll"}},
                                 {{"op", "paste"}, {"text", lines(150, "Run")}},
                                 {{"op", "insertText"}, {"text", "more"}},
                                 {{"op", "insertParagraph"}}})));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], expected());
  EXPECT_GT(sent[0]["starts"].size(), first["starts"].size());

  // A manual break: sent, with the manual flag on the block after it.
  ASSERT_TRUE(apply(json::array({{{"op", "action"}, {"name", "insertPageBreak"}}})));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], expected());
  bool manual = false;
  for (const json& start : sent[1]["starts"]) manual = manual || start["manual"] == true;
  EXPECT_TRUE(manual);
}

TEST_F(PageViewTest, ASceneReorderIsNotRecalculatedAndNothingIsSentOnceOff) {
  setPagination(true);
  ASSERT_TRUE(apply(json::array({{{"op", "selectAll"}}, {{"op", "paste"}, {"text", lines(100, "Walk")}}})));
  ASSERT_EQ(sent.size(), 1u);

  // Moving blocks changes which block starts each page, but a reorder is not recalculated.
  editor()->update([](editor::Transaction& tx) { tx.move(0, tx.size() - 1); }, {"scene-reorder"});
  editor()->update([](editor::Transaction& tx) { tx.erase(0); }, {"scene-reorder"});
  run->clock().runPending();
  EXPECT_EQ(sent.size(), 1u);
  // The next ordinary edit sends what the document now gives.
  ASSERT_TRUE(apply(json::array({{{"op", "insertText"}, {"text", "y"}}})));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], expected());

  setPagination(false);
  ASSERT_TRUE(apply(json::array({{{"op", "selectAll"}}, {{"op", "paste"}, {"text", lines(300, "Stop")}}})));
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_EQ(run->invoke("editor.pageStarts").value(), json({{"starts", json::array()}}));
  // On again: the read gives the whole current list, and edits that change nothing stay quiet.
  setPagination(true);
  EXPECT_EQ(run->invoke("editor.pageStarts").value(), expected());
  ASSERT_TRUE(apply(json::array({{{"op", "insertText"}, {"text", "z"}}})));
  EXPECT_EQ(sent.size(), 2u);
}

}  // namespace
}  // namespace penlore::workspace
