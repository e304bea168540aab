/*
 * Pins down the JSON text this code writes and the input it refuses. Strings are escaped as
 * JavaScript does it, and bad input gives a failed result.
 */
#include "common/json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace penlore::common {
namespace {

TEST(Json, StringEscapingMatchesJavaScript) {
  struct Case {
    std::string input;
    std::string expected;
  } cases[] = {
      {"plain", "\"plain\""},
      {"quote \" and \\ slash /", "\"quote \\\" and \\\\ slash /\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
      {"\x7f", "\"\x7f\""},
      {"Привет 🎬", "\"Привет 🎬\""},
      {"bad \xff byte", "\"bad \xEF\xBF\xBD byte\""},
  };
  // Only quotes, backslashes and control characters below 0x20 are escaped; 0x7f and non-ASCII
  // text pass through. The invalid byte 0xff becomes U+FFFD, the bytes EF BF BD.
  for (const auto& c : cases) {
    std::string out;
    appendJsonString(out, c.input);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(Json, ParseFailsCleanlyOnBadInputAndDeepNesting) {
  EXPECT_TRUE(parseJson("{\"a\":[1,2]}").ok());
  EXPECT_FALSE(parseJson("{\"a\":").ok());
  // The string is closed properly, so only the invalid UTF-8 byte can make this fail.
  EXPECT_FALSE(parseJson("\"\xff\"").ok());
  // 300 levels exceed the default nesting limit, but fit when the caller allows 400.
  std::string deep(300, '[');
  deep += std::string(300, ']');
  EXPECT_FALSE(parseJson(deep).ok());
  EXPECT_TRUE(parseJson(deep, 400).ok());
  // Brackets inside strings do not count as nesting.
  EXPECT_TRUE(parseJson("\"" + std::string(1000, '[') + "\"").ok());
}

TEST(Json, DumpIsCompact) {
  Json value = {{"b", 1}, {"a", {true, nullptr, "x"}}};
  EXPECT_EQ(dumpJson(value), "{\"a\":[true,null,\"x\"],\"b\":1}");
}

}  // namespace
}  // namespace penlore::common
