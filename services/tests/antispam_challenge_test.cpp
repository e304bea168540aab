// The anti-spam proof of work: the seed, the squarings against worked answers, the token's form,
// and challenges this client must refuse.
#include "services/antispam_challenge.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <vector>

namespace penlore::services {
namespace {

std::string challengeJson(const std::string& modulus, long long squarings, const std::string& nonce = "abc",
                          const std::string& algo = "\"sundial\"") {
  return R"({"id":"c1","payload":{"algo":)" + algo + R"(,"nonce":")" + nonce + R"(","modulus":")" + modulus +
         R"(","squarings":)" + std::to_string(squarings) + "},\"signature\":\"sig\"}";
}

TEST(AntiSpamChallenge, SmallModulusMatchesTheWorkedAnswer) {
  // N = 3233 ("DKE="), L = 2. SHA-256("abc:0") begins 5f 36, so s = 24374; s mod N = 1743;
  // x = 1743² mod N = 2262; three squarings: 2038, 2272, 2116 = 0x0844 -> "CEQ=".
  auto challenge = parseSundialChallenge(challengeJson("DKE=", 3));
  ASSERT_TRUE(challenge) << challenge.errorMessage();
  EXPECT_EQ(sundialSeed("abc", 2), std::string("\x5f\x36", 2));
  auto solution = solveSundial(*challenge);
  ASSERT_TRUE(solution) << solution.errorMessage();
  EXPECT_EQ(*solution, "CEQ=");
}

TEST(AntiSpamChallenge, SeveralSlicesGiveTheAnswerOfOneSquaringAtATime) {
  // 64-byte modulus, 45000 squarings: three slices, the last one short; the answer was worked out
  // one squaring at a time with arbitrary-precision integers.
  const std::string modulus =
      "tvZ1zIHnTvXo4l2UDtkEdZUxmF1dncn4GBjoEYkvkCvSPwgkEosvMwxcf9Cmo6RQZRMnDiaeDTfyp03kUua0OQ==";
  auto challenge = parseSundialChallenge(challengeJson(modulus, 45000, "n0nce"));
  ASSERT_TRUE(challenge) << challenge.errorMessage();
  std::vector<double> reports;
  auto solution = solveSundial(*challenge, [&](double done) {
    reports.push_back(done);
    return true;
  });
  ASSERT_TRUE(solution) << solution.errorMessage();
  EXPECT_EQ(*solution, "OYcD4Z8dOdQeBKDxSte9Zujjpm1s9EwVNNBb75RkLXdGu45PqqJG9DhjiiQCwUizqZVa/dE/NzMhQDE63sp8CA==");
  EXPECT_EQ(reports, (std::vector<double>{0.0, 20000.0 / 45000, 40000.0 / 45000, 1.0}));
}

TEST(AntiSpamChallenge, SeedOfA256ByteModulusUsesEightDigests) {
  std::string expected;
  for (int t = 0; t < 8; ++t) {
    std::string text = "n:" + std::to_string(t);
    gchar* hex = g_compute_checksum_for_string(G_CHECKSUM_SHA256, text.c_str(), -1);
    expected += hex;
    g_free(hex);
  }
  std::string seed = sundialSeed("n", 256);
  std::string seedHex;
  for (unsigned char byte : seed) seedHex += "0123456789abcdef"[byte >> 4], seedHex += "0123456789abcdef"[byte & 15];
  EXPECT_EQ(seedHex, expected);
  // A length between digests cuts the last one.
  EXPECT_EQ(sundialSeed("n", 225), seed.substr(0, 225));
}

TEST(AntiSpamChallenge, StoppingBetweenSlicesFailsTheSolve) {
  const std::string modulus =
      "tvZ1zIHnTvXo4l2UDtkEdZUxmF1dncn4GBjoEYkvkCvSPwgkEosvMwxcf9Cmo6RQZRMnDiaeDTfyp03kUua0OQ==";
  auto challenge = parseSundialChallenge(challengeJson(modulus, 100000));
  ASSERT_TRUE(challenge);
  int calls = 0;
  auto solution = solveSundial(*challenge, [&](double) { return ++calls < 2; });
  ASSERT_FALSE(solution);
  EXPECT_EQ(solution.error().code, "cancelled");
  EXPECT_EQ(calls, 2);
}

TEST(AntiSpamChallenge, TokenCarriesTheChallengeAsReceived) {
  std::string raw = "  " + challengeJson("DKE=", 3) + "\n";
  auto challenge = parseSundialChallenge(raw);
  ASSERT_TRUE(challenge);
  std::string json = sundialSolutionJson(*challenge, "CEQ=");
  EXPECT_EQ(json, "{\"challenge\":" + challengeJson("DKE=", 3) + ",\"solutions\":[\"CEQ=\"]}");
  auto decoded = base64Decode(antiSpamToken(*challenge, "CEQ="));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, json);
}

TEST(AntiSpamChallenge, RefusesWhatItCannotSolve) {
  struct Case {
    const char* name;
    std::string json;
    std::string code;
  } cases[] = {
      {"another algorithm", challengeJson("DKE=", 3, "abc", "\"argon2\""), "unsupported-algorithm"},
      {"not JSON", "<html>", ""},
      {"no payload", R"({"nonce":"a"})", ""},
      {"modulus not Base64", challengeJson("D*E=", 3), ""},
      {"zero modulus", challengeJson("AAA=", 3), ""},
      {"negative squarings", challengeJson("DKE=", -1), ""},
      // The JSON reader stops at a NUL byte; what follows would travel on inside the token.
      {"bytes after a NUL", challengeJson("DKE=", 3) + std::string("\0\0junk", 6), ""},
  };
  for (const auto& c : cases) {
    auto parsed = parseSundialChallenge(c.json);
    ASSERT_FALSE(parsed) << c.name;
    EXPECT_EQ(parsed.error().code, c.code) << c.name;
  }
  // Without an algorithm the challenge is taken as a sundial one.
  EXPECT_TRUE(parseSundialChallenge(R"({"payload":{"nonce":"abc","modulus":"DKE=","squarings":3}})"));
}

}  // namespace
}  // namespace penlore::services
