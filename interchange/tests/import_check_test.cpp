/*
 * Checks what stands between a chosen file and the import: the size limit, the test that the bytes
 * are UTF-8 text, and the Base64 decoder. Refusals are compared by catalogue key, so the wording
 * can change without touching the tests.
 */
#include "interchange/import_check.h"

#include <gtest/gtest.h>

#include <string>

namespace penlore::interchange {
namespace {

using namespace std::string_literals;

TEST(ImportCheck, FilesThatAreNotUtf8TextAreRefusedWithTheirReason) {
  // Where several reasons apply, the table fixes which one is told. The PNG and the UTF-16 text
  // both hold NUL bytes and invalid UTF-8, yet the first is refused as notText and the second as
  // notUtf8.
  struct Case {
    const char* name;
    // A std::string, because some cases contain NUL bytes, at which a plain C string would end.
    std::string bytes;
    const char* refusal;  // the key's last part, or nothing when accepted
  } cases[] = {
      {"plain Fountain", "EXT. DOCK - DAY\n\nGulls.\n", nullptr},
      {"tabs, CRLF and form feed", "INT. ROOM\r\n\tA chair.\f\r\n", nullptr},
      {"UTF-8 with its byte order mark", "\xEF\xBB\xBFINT. CAF\xC3\x89 - NUIT\n", nullptr},
      {"Cyrillic and an emoji", "\xD0\x9D\xD0\x9E\xD0\xA7\xD0\xAC \xF0\x9F\x8E\xAC\n", nullptr},
      {"empty", "", "empty"},
      {"only white space", " \n\t\r\n", "empty"},
      {"only a byte order mark", "\xEF\xBB\xBF", "empty"},
      {"a NUL byte", "INT. ROOM\n"s + '\0' + "A chair.\n", "notText"},
      {"a PNG under a screenplay's name", "\x89PNG\r\n\x1A\n"s + '\0' + '\0' + "\rIHDR", "notText"},
      {"an escape sequence", "INT. ROOM\x1B[31m\n", "notText"},
      {"DEL", "INT. ROOM\x7F\n", "notText"},
      {"Latin-1 text", "INT. CAF\xC9 - NUIT\n", "notUtf8"},
      {"a truncated sequence at the end", "INT. CAF\xC3", "notUtf8"},
      {"an overlong slash", "INT.\xC0\xAF ROOM", "notUtf8"},
      {"UTF-16 with its byte order mark", "\xFF\xFEI\0N\0T\0"s, "notUtf8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto refused = refuseImportBytes(c.bytes);
    if (!c.refusal) {
      EXPECT_FALSE(refused) << refused->key;
      continue;
    }
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->key, std::string("scriptToolbar.importRefusal.") + c.refusal);
    EXPECT_FALSE(refused->message.empty());
    // A negative size marks a refusal that is not about size.
    EXPECT_LT(refused->sizeMegabytes, 0);
  }
}

TEST(ImportCheck, AFileOverTheLimitIsRefusedNamingItsSizeAndTheLimit) {
  // The limit itself is still accepted; one byte more is not.
  EXPECT_FALSE(refuseImportSize(kMaxImportBytes));
  auto justOver = refuseImportSize(kMaxImportBytes + 1);
  ASSERT_TRUE(justOver);
  EXPECT_EQ(justOver->key, "scriptToolbar.importRefusal.tooLarge");
  EXPECT_DOUBLE_EQ(justOver->limitMegabytes, 12.0);
  // Never shown as the limit itself.
  EXPECT_DOUBLE_EQ(justOver->sizeMegabytes, 12.1);
  // 40.96 million bytes are told as 40.9: megabytes are millions here, and the second decimal is
  // cut off, not rounded.
  auto large = refuseImportSize(40'960'000);
  ASSERT_TRUE(large);
  EXPECT_DOUBLE_EQ(large->sizeMegabytes, 40.9);
  // The bytes are checked for their size first: a large binary is told as too large.
  const std::string binary(kMaxImportBytes + 1, '\0');
  EXPECT_EQ(refuseImportBytes(binary)->key, "scriptToolbar.importRefusal.tooLarge");
  // What the limit lets through fits one bridge message once encoded.
  EXPECT_LT((kMaxImportBytes + 2) / 3 * 4 + 4096, 16u * 1024 * 1024);
}

TEST(ImportCheck, Base64) {
  EXPECT_EQ(decodeBase64("").value(), "");
  EXPECT_EQ(decodeBase64("TWFu").value(), "Man");
  EXPECT_EQ(decodeBase64("TWE=").value(), "Ma");
  EXPECT_EQ(decodeBase64("TQ==").value(), "M");
  // Zero and high bytes must come through unchanged, as the content may be binary.
  EXPECT_EQ(decodeBase64("AP8A/w==").value(), "\0\xFF\0\xFF"s);
  EXPECT_EQ(decodeBase64("+/+/").value(), "\xFB\xFF\xBF");
  EXPECT_FALSE(decodeBase64("TWF*"));
  // A fifth character carries only 6 bits, too few for a byte. The space in the next check is
  // refused too, not skipped.
  EXPECT_FALSE(decodeBase64("TWFuT"));
  EXPECT_FALSE(decodeBase64("TW Fu"));
}

}  // namespace
}  // namespace penlore::interchange
