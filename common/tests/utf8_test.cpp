/*
 * Pins down the edge cases of UTF-8 checking and of conversion to and from UTF-16, using short
 * literals whose sizes are known.
 */
#include "common/utf8.h"

#include <gtest/gtest.h>

namespace penlore::common {
namespace {

TEST(Utf8, ValidatesWellFormedSequencesOnly) {
  EXPECT_TRUE(isValidUtf8("ascii Ünïcödé 中文 🎬"));
  EXPECT_FALSE(isValidUtf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(isValidUtf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(isValidUtf8("\xE2\x82"));          // truncated
}

TEST(Utf8, Utf16RoundTripAndOffsets) {
  std::string text = "a🎬é";
  std::u16string wide = utf8ToUtf16(text);
  // The text is 1 + 4 + 2 = 7 bytes but 1 + 2 + 1 = 4 UTF-16 units, as the emoji takes a pair.
  EXPECT_EQ(wide.size(), 4u);
  EXPECT_EQ(utf16Length(text), 4u);
  EXPECT_EQ(utf16ToUtf8(wide), text);
  EXPECT_EQ(utf8OffsetOfUtf16(text, 1), 1u);
  EXPECT_EQ(utf8OffsetOfUtf16(text, 2), 1u);  // inside the pair: start of the emoji
  EXPECT_EQ(utf8OffsetOfUtf16(text, 3), 5u);
  EXPECT_EQ(utf8OffsetOfUtf16(text, 99), text.size());
  EXPECT_EQ(utf16OffsetOfUtf8(text, 5), 3u);
  EXPECT_EQ(utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace penlore::common
