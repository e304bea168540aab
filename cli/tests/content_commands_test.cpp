/*
 * Runs the import-fountain and entities commands on one small screenplay and checks the JSON they
 * print. The screenplay is written to a temporary file, since the commands are given paths. The
 * second test also feeds import-fountain's output back to entities as a .json file, so both input
 * forms must lead to the same lists.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "cli/tests/cli_helpers.h"

namespace penlore::cli {
namespace {

using testing::runCli;

std::string writeTemp(const std::string& name, const std::string& text) {
  // The process id keeps test processes running at the same time from overwriting each other's
  // files.
  auto path = std::filesystem::temp_directory_path() / ("penlore-content-" + std::to_string(::getpid()) + "-" + name);
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

const char* kScreenplay =
    "Title: Kitchen\n\nINT. KITCHEN - DAY\n\nJohn cooks.\n\nJOHN (V.O.)\nHungry?\n\n"
    "EXT. GARDEN - NIGHT\n\nMARY\nNo.\n";

TEST(ContentCommands, ImportFountainPrintsTheStoredDocument) {
  auto result = runCli({"import-fountain", writeTemp("a.fountain", kScreenplay)});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  auto doc = nlohmann::json::parse(result.out);
  std::vector<std::string> types;
  for (const auto& block : doc["root"]["children"]) types.push_back(block["scriptType"]);
  // The title line comes through as the first action block, ahead of the kitchen heading; the
  // other seven follow the text, ending with MARY and her line.
  EXPECT_EQ(types, (std::vector<std::string>{"action", "heading", "action", "character",
                                             "dialogue", "heading", "character", "dialogue"}));
  EXPECT_TRUE(doc["root"]["direction"].is_null());

  auto missing = runCli({"import-fountain", "/nonexistent/file.fountain"});
  EXPECT_NE(missing.exitCode, 0);
  EXPECT_NE(missing.err.find("Failed to read file"), std::string::npos);
  // A device is refused rather than read (it could stream forever).
  auto device = runCli({"import-fountain", "/dev/null"});
  EXPECT_NE(device.exitCode, 0);
  EXPECT_NE(device.err.find("not a regular file"), std::string::npos) << device.err;
  EXPECT_NE(device.err.find("Failed to read file"), std::string::npos) << device.err;
  EXPECT_TRUE(device.out.empty());
}

TEST(ContentCommands, EntitiesOfFountainAndOfItsStoredDocumentAgree) {
  std::string fountain = writeTemp("b.fountain", kScreenplay);
  auto fromText = runCli({"entities", fountain, "--script-id", "script-1"});
  ASSERT_EQ(fromText.exitCode, 0) << fromText.err;
  auto lists = nlohmann::json::parse(fromText.out);
  for (const char* key : {"scenes", "outlines", "characters", "locations", "props"})
    EXPECT_TRUE(lists[key].is_array()) << key;
  ASSERT_EQ(lists["scenes"].size(), 2u);
  // uuid5(DNS, "script-1:1-INT. KITCHEN - DAY"), computed independently.
  EXPECT_EQ(lists["scenes"][0]["id"], "scene-7339e079-fa2");
  EXPECT_EQ(lists["scenes"][0]["excerpt"], "John cooks.");
  // The extension (V.O.) is not part of the name.
  EXPECT_EQ(lists["characters"][0]["name"], "JOHN");
  EXPECT_EQ(lists["locations"][1]["name"], "GARDEN");

  auto stored = runCli({"import-fountain", fountain});
  auto fromDoc = runCli({"entities", writeTemp("b.json", stored.out), "--script-id", "script-1"});
  ASSERT_EQ(fromDoc.exitCode, 0) << fromDoc.err;
  // Byte equality covers the ids and the order of the keys as well as the values.
  EXPECT_EQ(fromDoc.out, fromText.out);
  // Without --script-id the id is hashed from a different string, so the same scene gets another
  // id.
  auto otherScript = runCli({"entities", fountain});
  EXPECT_NE(nlohmann::json::parse(otherScript.out)["scenes"][0]["id"], "scene-7339e079-fa2");
}

}  // namespace
}  // namespace penlore::cli
