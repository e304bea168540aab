/*
 * Checks reformat with the document on standard input, plus the help text, the unknown-command
 * error and the refusal of devices and missing files. An accepted document comes out in its full
 * stored form; a rejected one leaves standard output empty and gives the reason on standard error.
 */
#include <gtest/gtest.h>

#include "cli/tests/cli_helpers.h"

namespace penlore::cli::testing {
namespace {

TEST(CliReformat, WritesTheStoredFormOfAToleratedDocument) {
  CliResult r = runCli({"reformat"}, R"({"root":{"children":[{"type":"page-break","x":1}]}})");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The unknown field x is dropped and version is added, while the root gains direction, format,
  // indent and version.
  EXPECT_EQ(r.out,
            R"({"root":{"children":[{"type":"page-break","version":1}],"direction":null,)"
            R"("format":"","indent":0,"type":"root","version":1}})");
}

TEST(CliReformat, RefusesADocumentThatDoesNotLoad) {
  CliResult r = runCli({"reformat"}, R"({"root":{"children":[{"type":"video"}]}})");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(r.out.empty());
  EXPECT_NE(r.err.find("does not load"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Unknown node type"), std::string::npos) << r.err;
}

TEST(CliHelp, ListsEveryCommandAndRejectsUnknownOnes) {
  CliResult help = runCli({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("reformat"), std::string::npos);
  CliResult unknown = runCli({"frobnicate"});
  // A wrong command name exits with 2, apart from the 1 that failed writes give.
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.err.find("unknown command"), std::string::npos);
}

}  // namespace
}  // namespace penlore::cli::testing

namespace penlore::cli::testing {
namespace {

TEST(CliInputFiles, RefuseDevicesAndMissingFiles) {
  // /dev/zero never reaches an end, so reading it whole would not finish.
  CliResult device = runCli({"export-fountain", "/dev/zero"});
  EXPECT_NE(device.exitCode, 0);
  EXPECT_NE(device.err.find("not a regular file"), std::string::npos) << device.err;
  CliResult missing = runCli({"export-fountain", "/nonexistent/x.json"});
  EXPECT_NE(missing.exitCode, 0);
  EXPECT_NE(missing.err.find("no such file"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace penlore::cli::testing
