/*
 * Exercises the unpadded base64url codec, the signing and verifying of tokens, and the e-mail
 * rule. The token tests share one signer and one set of claims that expires at 1000, and they pass
 * the current time to verify as a plain number, so no result depends on the real clock. Refusals
 * are told apart by error code: "expired" for a genuine token past its time, "bad_jwt" for the
 * forged, malformed or expiry-less ones.
 */
#include "backend/devserver/jwt.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "backend/devserver/auth_service.h"

namespace penlore::backend {
namespace {

using nlohmann::json;

TEST(Base64UrlTest, RoundTripsAndRefusesForeignText) {
  // The last two rows reach the characters that differ from ordinary base64: the bits of
  // "\xfb\xff" split into 62, 63 and 60, giving "-", "_" and "8".
  struct Case {
    std::string bytes;
    std::string encoded;
  } cases[] = {{"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"\xfb\xff", "-_8"}, {"\xff\xfe\xfd", "__79"}};
  for (const auto& c : cases) {
    EXPECT_EQ(base64UrlEncode(c.bytes), c.encoded);
    auto decoded = base64UrlDecode(c.encoded);
    ASSERT_TRUE(decoded.ok()) << c.encoded;
    EXPECT_EQ(*decoded, c.bytes);
  }
  // Padding, the ordinary alphabet's "+", a lone character (6 bits, too few for a byte) and an
  // inner space.
  for (const char* bad : {"Zm9v=", "Zm+v", "Z", "Zm9v Zg"}) EXPECT_FALSE(base64UrlDecode(bad).ok()) << bad;
}

class JwtSignerTest : public ::testing::Test {
 protected:
  JwtSigner signer{"test-secret-of-enough-length-0123456789"};
  json claims = {{"sub", "user-1"}, {"role", "authenticated"}, {"exp", 1000}};
};

TEST_F(JwtSignerTest, AcceptsItsOwnTokenUntilItExpires) {
  std::string token = signer.sign(claims);
  auto valid = signer.verify(token, 999);
  ASSERT_TRUE(valid.ok()) << valid.errorMessage();
  EXPECT_EQ((*valid)["sub"], "user-1");
  // The expiry second itself is already too late: 999 passes, 1000 does not.
  for (std::int64_t now : {1000, 5000}) {
    auto expired = signer.verify(token, now);
    ASSERT_FALSE(expired.ok());
    EXPECT_EQ(expired.error().code, "expired");
  }
}

TEST_F(JwtSignerTest, RefusesForgedAndMalformedTokens) {
  std::string token = signer.sign(claims);
  auto dot = token.find('.');
  auto lastDot = token.rfind('.');
  std::string otherPayload = base64UrlEncode(R"({"sub":"admin","role":"authenticated","exp":99999})");
  std::string noneHeader = base64UrlEncode(R"({"alg":"none","typ":"JWT"})");
  struct Case {
    const char* name;
    std::string token;
  } cases[] = {
      {"other secret", JwtSigner("another-secret-entirely-0123456789abcdef").sign(claims)},
      {"swapped payload", token.substr(0, dot + 1) + otherPayload + token.substr(lastDot)},
      {"alg none", noneHeader + "." + otherPayload + "."},
      {"no signature", token.substr(0, lastDot)},
      {"extra part", token + ".x"},
      {"not base64", "###.###.###"},
      {"empty", ""},
      {"header not json", base64UrlEncode("nope") + token.substr(dot)},
  };
  for (const auto& c : cases) {
    // Time 0 lies before every expiry used above, so none of these can be refused merely for age.
    auto result = signer.verify(c.token, 0);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error().code, "bad_jwt") << c.name;
  }
}

TEST_F(JwtSignerTest, RefusesSignedTokenWithoutExpiry) {
  // The signature is genuine here, which leaves the missing "exp" as the reason for refusal.
  auto result = signer.verify(signer.sign(json{{"sub", "user-1"}}), 0);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code, "bad_jwt");
}

TEST(EmailRuleTest, AcceptsAddressesAndRefusesOthers) {
  for (const char* good : {"a@b.c", "first.last+tag@example.co.uk", "x@localhost"})
    EXPECT_TRUE(isValidEmail(good)) << good;
  for (const char* bad : {"", "a@", "@b.c", "a b@c.d", "a@b@c.d", "a@-b.c", "a@b..c", "a@b.c.", "a\n@b.c"})
    EXPECT_FALSE(isValidEmail(bad)) << bad;
}

}  // namespace
}  // namespace penlore::backend
