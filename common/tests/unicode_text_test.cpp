/*
 * Tests upper-casing, white space and line splitting on UTF-8 text. Much of the input is chosen
 * for characters whose length changes, or for bytes that are not valid UTF-8. Offsets and lengths
 * are counted in bytes.
 */
#include "common/unicode_text.h"

#include <gtest/gtest.h>

namespace penlore::common {
namespace {

// The result can be longer than the input in characters: ß becomes SS, ŉ becomes two and ΐ three
// code points. Invalid bytes are kept as they are, and the letter after them is still raised.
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
      // Letters whose upper case is not a simple shift (the editor's cue used to differ here).
      {"µ", "Μ"}, {"ÿ", "Ÿ"}, {"ά έ ή ί ό ύ ώ", "Ά Έ Ή Ί Ό Ύ Ώ"}, {"ΐ", "\xCE\x99\xCC\x88\xCC\x81"}, {"ς", "Σ"},
      {"ѐ ӏ ґ", "Ѐ Ӏ Ґ"}, {"ǆ ǉ ǌ", "Ǆ Ǉ Ǌ"}, {"ŉ", "ʼN"}, {"ﬁ ﬀ", "FI FF"}, {"ǰ", "J̌"},
      // Whatever the machine's language, i stays I (no Turkish dotted capital).
      {"istanbul", "ISTANBUL"},
  };
  for (const Case& c : cases) EXPECT_EQ(toUpperCase(c.in), c.out) << c.in;
}

TEST(UnicodeText, TrimsUnicodeWhiteSpaceButNotOtherCharacters) {
  // The ends mix ASCII blanks with a no-break space, an em space, a byte order mark and an
  // ideographic space; the blank inside the text stays.
  EXPECT_EQ(trimText(" \t\r\n\xc2\xa0\xe2\x80\x83\xef\xbb\xbfINT. A\xe3\x80\x80 \r"), "INT. A");
  // U+200B, the zero width space, does not count as white space despite its name, so it stays.
  EXPECT_EQ(trimText("\xe2\x80\x8bzero width\xe2\x80\x8b"), "\xe2\x80\x8bzero width\xe2\x80\x8b");
  EXPECT_EQ(trimText("   "), "");
  // 0xA0 is the no-break space as a code point, but as a lone byte it is only broken UTF-8.
  EXPECT_EQ(trimText("\x80 x \xa0"), "\x80 x \xa0");  // stray continuation bytes are not spaces
  EXPECT_EQ(trimTextStart("  a  "), "a  ");
  EXPECT_EQ(trimTextEnd("  a  "), "  a");
}

TEST(UnicodeText, WhiteSpaceIsTheSpaceSeparatorsAndLineTerminators) {
  struct Case {
    char32_t c;
    bool space;
  } cases[] = {{0x09, true},   {0x0A, true},   {0x0B, true},    {0x0D, true},  {0x20, true},
               {0xA0, true},   {0x1680, true}, {0x2007, true},  {0x200A, true}, {0x2028, true},
               {0x202F, true}, {0x205F, true}, {0x3000, true},  {0xFEFF, true}, {0x85, false},
               {0x200B, false}, {0x180E, false}, {'x', false}, {0x110000, false}};
  // 0x110000 lies just past the last Unicode code point and must give false.
  for (const Case& c : cases) EXPECT_EQ(isWhiteSpace(c.c), c.space) << std::hex << static_cast<unsigned>(c.c);
  // The ideographic space takes three bytes, from offset 1 up to 4. One function looks forward
  // from its start, the other back from its end.
  EXPECT_EQ(whiteSpaceLengthAt("a\xe3\x80\x80", 1), 3u);
  EXPECT_EQ(whiteSpaceLengthBefore("a\xe3\x80\x80", 4), 3u);
  EXPECT_EQ(whiteSpaceLengthBefore("a\x80", 2), 0u);
}

}  // namespace
}  // namespace penlore::common

namespace penlore::common {
namespace {

// The number of lines is the number of line feeds plus one, so empty text gives one empty line and
// a final line feed adds another. A carriage return stays at the end of its line.
TEST(UnicodeText, SplitsAtLineFeedsOnly) {
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(splitLines(""), Lines{""});
  EXPECT_EQ(splitLines("one"), Lines{"one"});
  EXPECT_EQ(splitLines("one\n"), (Lines{"one", ""}));
  EXPECT_EQ(splitLines("one\r\n\ntwo"), (Lines{"one\r", "", "two"}));
}

}  // namespace
}  // namespace penlore::common
