#include <gtest/gtest.h>

#include <glib.h>

#include "cli/tests/cli_helpers.h"

namespace penlore::cli::testing {
namespace {

std::string decodeBase64(const std::string& text) {
  gsize length = 0;
  guchar* bytes = g_base64_decode(text.c_str(), &length);
  std::string out(reinterpret_cast<const char*>(bytes), length);
  g_free(bytes);
  return out;
}

TEST(CliAntiSpamSolve, PrintsTheTokenOfTheChallenge) {
  // N = 3233, three squarings: the worked answer is "CEQ=" (services' solver tests).
  const std::string challenge = R"({"payload":{"algo":"sundial","nonce":"abc","modulus":"DKE=","squarings":3}})";
  CliResult r = runCli({"antispam-solve"}, challenge + "\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.back(), '\n');
  EXPECT_EQ(decodeBase64(r.out.substr(0, r.out.size() - 1)), "{\"challenge\":" + challenge + ",\"solutions\":[\"CEQ=\"]}");
}

TEST(CliAntiSpamSolve, RefusesAnotherAlgorithm) {
  CliResult r = runCli({"antispam-solve"}, R"({"payload":{"algo":"pow","nonce":"a","modulus":"DKE=","squarings":3}})");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(r.out.empty());
  EXPECT_NE(r.err.find("\"pow\""), std::string::npos) << r.err;
}

}  // namespace
}  // namespace penlore::cli::testing
