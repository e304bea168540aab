#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/tests/cli_helpers.h"

namespace penlore::cli {
namespace {

namespace fs = std::filesystem;
using testing::runCli;

class ConvertCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("penlore-convert-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A run that was killed may have left the folder behind, and its old outputs would upset the
    // checks that a file does not exist.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name, std::ios::binary) << text; }
  std::string read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

TEST_F(ConvertCommand, FountainTitlePageTravelsAndLeavesTheBody) {
  write("s.fountain", "Title: Night\nContact:\n   a@b.c\n   555\n\n.INT. ROOM - DAY\n\nShe waits.\n");
  ASSERT_EQ(runCli({"convert", path("s.fountain"), path("s.fdx")}).exitCode, 0);
  const std::string fdx = read("s.fdx");
  // The second contact line gets a Text element of its own, and the raw Fountain title line must
  // not turn up anywhere in the file.
  EXPECT_NE(fdx.find("<Type>Contact</Type>\n      <Text>555</Text>"), std::string::npos) << fdx;
  EXPECT_EQ(fdx.find("Title: Night"), std::string::npos) << fdx;

  ASSERT_EQ(runCli({"convert", path("s.fdx"), path("back.json")}).exitCode, 0);
  auto json = nlohmann::json::parse(read("back.json"));
  ASSERT_EQ(json["root"]["children"].size(), 2u);
  EXPECT_EQ(json["root"]["children"][0]["scriptType"], "heading");

  // A title page file wins over the Fountain file's own.
  write("tp.json", R"({"title":"Other","author":"Me"})");
  ASSERT_EQ(runCli({"convert", path("s.fountain"), path("s2.fountain"), "--title-page", path("tp.json")}).exitCode, 0);
  // Only the fields of tp.json appear: the Contact from the Fountain file is dropped, not merged.
  EXPECT_EQ(read("s2.fountain"), "Title: Other\nAuthor: Me\n\n.INT. ROOM - DAY\nShe waits.");

  ASSERT_EQ(runCli({"convert", path("s.fountain"), path("s.pdf")}).exitCode, 0);
  EXPECT_EQ(read("s.pdf").substr(0, 5), "%PDF-");
}

TEST_F(ConvertCommand, FailuresPrintTheMessageAndWriteNothing) {
  // The one paragraph holds a single space, which counts as no content.
  write("empty.fdx", "<FinalDraft><Content><Paragraph Type=\"Action\"><Text> </Text></Paragraph></Content></FinalDraft>");
  write("outline.json", R"({"root":{"children":[{"type":"outline","children":[]}],"type":"root"}})");
  struct Case {
    std::vector<std::string> args;
    std::string message;
    std::string output;
  } cases[] = {
      {{"convert", path("empty.fdx"), path("out.fountain")}, "No valid content found in FDX file", "out.fountain"},
      {{"convert", path("outline.json"), path("out.pdf")}, "No content to export", "out.pdf"},
      {{"convert", path("missing.fountain"), path("out.json")}, "Failed to read file", "out.json"},
      {{"import-fdx", path("empty.fdx")}, "No valid content found in FDX file", ""},
  };
  for (const auto& c : cases) {
    auto r = runCli(c.args);
    EXPECT_NE(r.exitCode, 0) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // import-fdx is given no output path, so its case has no file to look for.
    if (!c.output.empty()) {
      EXPECT_FALSE(fs::exists(dir_ / c.output)) << c.output;
    }
  }
}

TEST_F(ConvertCommand, StatsAndPageStarts) {
  std::string children;
  for (int i = 0; i < 40; ++i)
    children += std::string(i ? "," : "") +
                R"({"type":"script-paragraph","scriptType":"action","children":[{"type":"text","text":"Short line."}]})";
  write("doc.json", R"({"root":{"type":"root","children":[)" + children + "]}}");
  auto starts = runCli({"page-starts", path("doc.json")});
  ASSERT_EQ(starts.exitCode, 0) << starts.err;
  EXPECT_EQ(starts.out, "[{\"index\":36,\"page\":2,\"manual\":false}]\n");  // keys in the documented order

  auto stats = runCli({"stats", path("doc.json"), "--script-id", "s1"});
  ASSERT_EQ(stats.exitCode, 0) << stats.err;
  auto json = nlohmann::json::parse(stats.out);
  EXPECT_EQ(json["actionWords"], 80);
  EXPECT_EQ(json["pages"], 1);
  EXPECT_TRUE(json["longestScene"].is_null());
  // The figures come in the documented order, and so do the fields of each row.
  auto ordered = nlohmann::ordered_json::parse(stats.out);
  std::vector<std::string> keys;
  for (const auto& item : ordered.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"totalWords", "pages", "runtime", "runtimeText", "dialogueWords", "actionWords",
                                            "dialoguePercent", "actionPercent", "elementRows", "sceneWords",
                                            "averageSceneLength", "longestScene", "shortestScene",
                                            "characterRows", "locationRows", "characterChart", "locationChart", "scenes", "characters",
                                            "locations"}));
  EXPECT_EQ(ordered["elementRows"][0].dump(), R"({"type":"action","blocks":40,"words":80,"percent":100})");
}

}  // namespace
}  // namespace penlore::cli
