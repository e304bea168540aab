/*
 * Compares the first screen sent along with the page to what the editor's own snapshot says, on a
 * real program with its script open. The tests read editor.snapshot, move the caret or type
 * through editor.apply with the version that snapshot gave, then parse the JSON, either directly
 * or cut out of its script element. They cover which blocks are chosen around the caret, script
 * text that looks like markup, and the case with no script open, where the theme element is all
 * that remains.
 */
#include "workspace/first_screen.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "workspace/initializer.h"
#include "workspace/script_session.h"
#include "workspace/theme_settings.h"
#include "workspace/tests/program_run.h"

namespace penlore::workspace {
namespace {

using nlohmann::json;
using testing::ProgramRun;
using FirstScreenTest = testing::ProgramTest;

// Anchor and focus are the same point, which makes the selection a caret instead of a range.
json caretAt(const json& key, std::size_t offset) {
  const json point = {{"key", key}, {"offset", offset}};
  return {{"op", "setSelection"}, {"anchor", point}, {"focus", point}};
}

TEST_F(FirstScreenTest, HoldsTheBlocksAroundTheCaretAsTheSnapshotShowsThem) {
  ProgramRun run(root);
  run.start();
  auto snapshot = run.invoke("editor.snapshot");
  ASSERT_TRUE(snapshot.ok());
  const json& blocks = snapshot.value()["blocks"];
  // Guards the indexes used below: the second screen starts at block 20 and places the caret in
  // block 30.
  ASSERT_GT(blocks.size(), 40u);

  // The caret at the top: the screen starts at the first block.
  json screen = json::parse(firstScreenJson(*run.initializer, 12));
  EXPECT_EQ(screen["scriptId"], run.initializer->session()->activeScriptId());
  EXPECT_EQ(screen["version"], snapshot.value()["version"]);
  EXPECT_EQ(screen["first"], 0);
  EXPECT_EQ(screen["blockCount"], blocks.size());
  ASSERT_EQ(screen["blocks"].size(), 12u);
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(screen["blocks"][i], blocks[i]) << i;
  EXPECT_EQ(screen["selection"], snapshot.value()["selection"]);
  EXPECT_NE(screen["definitions"]["elementTypes"].size(), 0u);
  EXPECT_EQ(screen["UIStore"]["preferencesLoaded"], true);

  // The caret far below a screen: the screen starts ten blocks above it and holds it.
  auto moved = run.invoke("editor.apply", {{"version", snapshot.value()["version"]},
                                           {"ops", json::array({caretAt(blocks[30]["key"], 0)})}});
  ASSERT_TRUE(moved.ok()) << moved.errorMessage();
  screen = json::parse(firstScreenJson(*run.initializer, 12));
  // 30 - 10 = 20, so a screen of 12 covers blocks 20 to 31 and the caret's block is at index 10 in
  // it.
  EXPECT_EQ(screen["first"], 20);
  EXPECT_EQ(screen["blocks"][0], blocks[20]);
  EXPECT_EQ(screen["blocks"][10]["key"], blocks[30]["key"]);
  EXPECT_EQ(screen["selection"]["anchor"]["key"], blocks[30]["key"]);

}

TEST_F(FirstScreenTest, TheElementKeepsTheScriptsTextAndNoTextCanCloseIt) {
  ProgramRun run(root);
  run.start();
  auto snapshot = run.invoke("editor.snapshot");
  ASSERT_TRUE(snapshot.ok());
  const json first = snapshot.value()["blocks"][0];
  // An HTML parser ends a script element at the first closing tag, even inside a JSON string, and
  // an opening comment changes how it reads what follows.
  const std::string hostile = "</script><script>alert(1)</script><!-- ";
  auto typed = run.invoke("editor.apply", {{"version", snapshot.value()["version"]},
                                           {"ops", json::array({caretAt(first["key"], 0),
                                                                {{"op", "insertText"}, {"text", hostile}}})}});
  ASSERT_TRUE(typed.ok()) << typed.errorMessage();

  const std::string elements = firstScreenElement(*run.initializer);
  const std::string open = "<script type=\"application/json\" id=\"pl-first-screen\">";
  const auto at = elements.find(open);
  ASSERT_NE(at, std::string::npos);
  const std::string element = elements.substr(at);
  ASSERT_TRUE(element.ends_with("</script>"));
  // The 9 is the length of "</script>", so the body is exactly what lies between the two tags.
  const std::string body = element.substr(open.size(), element.size() - open.size() - 9);
  // Without a single '<' the body can hold neither a closing tag nor a comment opening. Parsing it
  // must still give the typed text back unchanged.
  EXPECT_EQ(body.find('<'), std::string::npos);
  const json screen = json::parse(body);
  // Searching backwards from position 0 tests for a prefix: the text was typed at offset 0, so the
  // block's earlier text may follow it.
  EXPECT_EQ(screen["blocks"][0]["block"]["children"][0]["text"].get<std::string>().rfind(hostile, 0), 0u);
}

TEST_F(FirstScreenTest, OnlyTheThemeGoesWithThePageWhileNoScriptIsOpen) {
  ProgramRun run(root);
  run.start();
  run.initializer->session()->closeActiveScript();
  EXPECT_EQ(firstScreenJson(*run.initializer), "");
  // Only the theme goes with the page then.
  const std::string element = firstScreenElement(*run.initializer);
  EXPECT_EQ(element.find("pl-first-screen"), std::string::npos);
  const std::string open = "<script type=\"application/json\" id=\"pl-theme\">";
  // The theme element has to be the very start of the text here, with no empty first-screen
  // element before it.
  ASSERT_EQ(element.rfind(open, 0), 0u);
  const json theme = json::parse(element.substr(open.size(), element.size() - open.size() - 9));
  EXPECT_EQ(theme["theme"], run.initializer->theme().theme());
}

}  // namespace
}  // namespace penlore::workspace
