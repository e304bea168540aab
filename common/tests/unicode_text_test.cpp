#include "common/unicode_text.h"

#include <gtest/gtest.h>

namespace penlore::common {
namespace {

TEST(UnicodeText, UpperCasesTheScriptsWritersUse) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"john (v.o.)", "JOHN (V.O.)"}, {"маша ёжик", "МАША ЁЖИК"}, {"café naïve ÿ", "CAFÉ NAÏVE Ÿ"},
      {"straße", "STRASSE"},          {"łódź", "ŁÓDŹ"},           {"σοφός", "ΣΟΦΌΣ"},
      {"東京 42 ×÷", "東京 42 ×÷"},   {"\xff\xfe a", "\xff\xfe A"},
      {"ștefan țară", "ȘTEFAN ȚARĂ"}, {"ǎǐǒǔǜ ǻ ȳ", "ǍǏǑǓǛ Ǻ Ȳ"},
      {"ȘTEFAN Ǎ", "ȘTEFAN Ǎ"},
  };
  for (const Case& c : cases) EXPECT_EQ(toUpperCase(c.in), c.out) << c.in;
}

TEST(UnicodeText, TrimsUnicodeWhiteSpaceButNotOtherCharacters) {
  EXPECT_EQ(trimText(" \t\r\n\xc2\xa0\xe2\x80\x83\xef\xbb\xbfINT. A\xe3\x80\x80 \r"), "INT. A");
  EXPECT_EQ(trimText("\xe2\x80\x8bzero width\xe2\x80\x8b"), "\xe2\x80\x8bzero width\xe2\x80\x8b");
  EXPECT_EQ(trimText("   "), "");
  EXPECT_EQ(trimText("\x80 x \xa0"), "\x80 x \xa0");  // stray continuation bytes are not spaces
  EXPECT_EQ(trimTextStart("  a  "), "a  ");
  EXPECT_EQ(trimTextEnd("  a  "), "  a");
}

}  // namespace
}  // namespace penlore::common

namespace penlore::common {
namespace {

TEST(UnicodeText, SplitsAtLineFeedsOnly) {
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(splitLines(""), Lines{""});
  EXPECT_EQ(splitLines("one"), Lines{"one"});
  EXPECT_EQ(splitLines("one\n"), (Lines{"one", ""}));
  EXPECT_EQ(splitLines("one\r\n\ntwo"), (Lines{"one\r", "", "two"}));
}

}  // namespace
}  // namespace penlore::common
