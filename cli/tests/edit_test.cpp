/*
 * Feeds the edit command a stored document by path and editor operations on standard input, one
 * JSON object per line. On success the command prints two lines, the edited document and then the
 * caret, and the tests match pieces of that text. A bad operation must be named with its line
 * number and leave standard output empty.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/tests/cli_helpers.h"

namespace penlore::cli::testing {
namespace {

const char* kCue =
    R"({"root":{"children":[{"children":[{"detail":0,"format":0,"mode":"normal","style":"","text":"MARY",)"
    R"("type":"text","version":1}],"direction":"ltr","format":"","indent":0,"type":"script-paragraph",)"
    R"("version":1,"scriptType":"character"}],"direction":"ltr","format":"","indent":0,"type":"root","version":1}})";

std::string writeDocument(const std::string& name, const std::string& content) {
  // Files go under the build folder with fixed names, so each test uses a name of its own.
  auto dir = std::filesystem::path(PENLORE_BINARY_DIR) / "cli-edit-test";
  std::filesystem::create_directories(dir);
  auto path = dir / name;
  std::ofstream(path) << content;
  return path.string();
}

TEST(CliEdit, AppliesOperationsAndPrintsTheDocumentAndCaret) {
  std::string doc = writeDocument("cue.json", kCue);
  // Enter at the end of MARY opens a dialogue paragraph and Hi goes into it. The 1500 ms pause
  // ends that burst of typing, so the undo takes back the exclamation mark alone.
  std::string ops =
      R"({"op":"setSelection","anchorPath":[0,0],"anchorOffset":4,"focusPath":[0,0],"focusOffset":4})" "\n"
      R"({"op":"key","key":"Enter"})" "\n"
      R"({"op":"insertText","text":"Hi"})" "\n"
      R"({"op":"advance","ms":1500})" "\n"
      R"({"op":"insertText","text":"!"})" "\n"
      R"({"op":"undo"})" "\n";
  CliResult r = runCli({"edit", doc}, ops);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto newline = r.out.find('\n');
  ASSERT_NE(newline, std::string::npos);
  std::string stored = r.out.substr(0, newline);
  EXPECT_NE(stored.find(R"("text":"Hi","type":"text")"), std::string::npos) << stored;
  EXPECT_EQ(stored.find("Hi!"), std::string::npos);  // the later burst was undone alone
  EXPECT_NE(stored.find(R"("scriptType":"dialogue")"), std::string::npos);
  // Path [1,0] is the first text of the second paragraph, and offset 2 is just after Hi.
  EXPECT_EQ(r.out.substr(newline + 1),
            R"({"anchorPath":[1,0],"anchorOffset":2,"focusPath":[1,0],"focusOffset":2})" "\n");
}

TEST(CliEdit, CompletesKnownCharactersAndRefusesBadOperations) {
  std::string cue = kCue;
  cue.replace(cue.find("MARY"), 4, "ma");
  std::string doc = writeDocument("cue2.json", cue);
  // The caret stands after ma, which both names match. ArrowDown moves from MARY to MARK and Enter
  // accepts it, leaving the caret at offset 4, the length of MARK.
  std::string ops =
      R"({"op":"setSelection","anchorPath":[0,0],"anchorOffset":2,"focusPath":[0,0],"focusOffset":2})" "\n"
      R"({"op":"key","key":"ArrowDown"})" "\n"
      R"({"op":"key","key":"Enter"})" "\n";
  CliResult r = runCli({"edit", doc, "--characters", "MARY,MARK"}, ops);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(R"("text":"MARK")"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(R"("focusOffset":4})"), std::string::npos) << r.out;

  CliResult bad = runCli({"edit", doc}, "{\"op\":\"fly\"}\n");
  EXPECT_NE(bad.exitCode, 0);
  EXPECT_NE(bad.err.find("line 1: Unknown editor operation: fly"), std::string::npos) << bad.err;
  EXPECT_TRUE(bad.out.empty());

  CliResult help = runCli({"edit", "--help"});
  EXPECT_NE(help.out.find("advance"), std::string::npos);
}

}  // namespace
}  // namespace penlore::cli::testing
