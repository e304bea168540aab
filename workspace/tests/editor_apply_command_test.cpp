// editor.apply with a large HTML paste: converted on a worker thread, answered once the content
// is pasted, with the request's later operations applied after it.
#include "workspace/editor_apply_command.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <thread>

#include "common/log.h"
#include "workspace/script_session.h"
#include "workspace/tests/program_run.h"

namespace penlore::workspace {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class EditorApplyCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("penlore-apply-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    run.emplace(root);
    run->start();
    ASSERT_NE(run->initializer->session()->editor(), nullptr);
  }
  void TearDown() override {
    run.reset();
    fs::remove_all(root);
  }

  // Sends editor.apply; the answer is whatever has arrived once the posted work ran.
  void send(const json& ops) {
    json snapshot = run->invoke("editor.snapshot").value();
    run->app.invoke("editor.apply", {{"version", snapshot["version"]}, {"ops", ops}},
                    [this](common::Result<json> r) { answer = testing::asReceived(std::move(r)); });
  }
  // Waits for the worker thread to post its result (a real thread: no clock to advance), then
  // runs it.
  void awaitAnswer() {
    for (int i = 0; i < 200000 && !answer; ++i) {
      run->clock().runPending();
      if (!answer) std::this_thread::yield();
    }
    ASSERT_TRUE(answer.has_value()) << "editor.apply did not answer";
  }

  static std::string largeHtml(std::size_t paragraphs) {
    std::string html = "<html><body>";
    for (std::size_t i = 0; i < paragraphs; ++i)
      html += "<p class=MsoNormal><span style='font-family:Courier'>Line " + std::to_string(i) + "</span></p>\n";
    return html + "</body></html>";
  }

  fs::path root;
  std::optional<testing::ProgramRun> run;
  std::optional<common::Result<json>> answer;
  common::LogCapture logs;
};

TEST_F(EditorApplyCommandTest, LargeHtmlIsConvertedOffTheLoopAndTheOpsAfterItFollowIt) {
  std::string html = largeHtml(3000);
  ASSERT_GE(html.size(), kOffLoopPasteBytes);
  send(json::array({{{"op", "selectAll"}}, {{"op", "paste"}, {"html", html}, {"text", "fallback"}},
                    {{"op", "insertText"}, {"text", " typed after"}}}));
  // Not answered on the spot: the conversion runs on its thread while the loop goes on.
  EXPECT_FALSE(answer.has_value());
  awaitAnswer();
  ASSERT_TRUE(answer->ok()) << answer->errorMessage();
  json snapshot = run->invoke("editor.snapshot").value();
  const json& blocks = snapshot["blocks"];
  ASSERT_EQ(blocks.size(), 3000u);
  EXPECT_EQ(blocks[0]["block"]["scriptType"], "action");
  EXPECT_EQ(blocks[0]["block"]["children"][0]["text"], "Line 0");
  EXPECT_EQ(blocks.back()["block"]["children"][0]["text"], "Line 2999 typed after");
}

TEST_F(EditorApplyCommandTest, LargePlainTextIsPastedWithItsPatchWrittenOffTheLoop) {
  std::string text;
  for (int i = 0; text.size() < kOffLoopPasteBytes; ++i) text += "Line " + std::to_string(i) + "\n";
  send(json::array({{{"op", "selectAll"}}, {{"op", "paste"}, {"text", text}}}));
  EXPECT_FALSE(answer.has_value());
  awaitAnswer();
  ASSERT_TRUE(answer->ok()) << answer->errorMessage();
  // The answer is the patch of every pasted block, as a small paste's would be.
  const json& patch = answer->value();
  EXPECT_GT(patch["upserts"].size(), 1000u);
  EXPECT_EQ(patch["upserts"][0]["block"]["children"][0]["text"], "Line 0");
}

TEST_F(EditorApplyCommandTest, APasteWhoseScriptClosedMeanwhileIsRefusedAndChangesNothing) {
  send(json::array({{{"op", "paste"}, {"html", largeHtml(3000)}}}));
  run->initializer->session()->closeActiveScript();
  awaitAnswer();
  EXPECT_FALSE(answer->ok());
  EXPECT_EQ(run->initializer->session()->editor(), nullptr);
}

TEST_F(EditorApplyCommandTest, SmallPastesAreAnsweredAtOnce) {
  send(json::array({{{"op", "selectAll"}}, {{"op", "paste"}, {"html", "<p>short</p>"}}}));
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(answer->ok()) << answer->errorMessage();
  json snapshot = run->invoke("editor.snapshot").value();
  EXPECT_EQ(snapshot["blocks"].size(), 1u);
}

}  // namespace
}  // namespace penlore::workspace
