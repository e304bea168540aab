/*
 * Covers the title page in both its forms, Fountain key lines and JSON, then the Fountain import
 * that uses it and the check of a chosen file's extension. Pages are written out, read back and
 * compared field by field, while the edge cases stand in tables of inputs. The body offset is
 * checked along with the fields, because it decides which text is left as the screenplay.
 */
#include "interchange/title_page.h"

#include <gtest/gtest.h>

#include "interchange/fountain_import.h"
#include "interchange/import_mode.h"
#include "interchange/fountain_writer.h"

namespace penlore::interchange {
namespace {

TEST(TitlePage, FountainTitlePageIsTheReverseOfTheBlock) {
  // The contact has three lines, so the round trip also covers a value whose newlines must
  // survive.
  TitlePage page{"Big Fish", "J. Doe", "Written by", "a novel", "1 May", "(c) me", "a@b.c\n555\nMain St"};
  const std::string text = fountainTitlePageBlock(page) + ".INT. HOUSE\nAnna waits.";
  auto read = readFountainTitlePage(text);
  ASSERT_TRUE(read.page);
  EXPECT_EQ(*read.page, page);
  EXPECT_EQ(text.substr(read.bodyOffset), ".INT. HOUSE\nAnna waits.");
}

TEST(TitlePage, FountainTitlePageCases) {
  struct Case {
    const char* name;
    std::string text;
    bool hasPage;
    std::string title, contact;
    std::string body;
  } cases[] = {
      {"no title page", "INT. HOUSE - DAY\n\nAction.", false, "", "", "INT. HOUSE - DAY\n\nAction."},
      {"action line with a colon is not a key", "Note: he waits.\n", false, "", "", "Note: he waits.\n"},
      {"keys in any case, CRLF, unknown keys passed over",
       "TITLE: Night\r\nFormat: feature\r\n   with notes\r\ncontact: me@x\r\n\r\n\r\nBody", true, "Night", "me@x",
       "Body"},
      {"indented title lines and a tab-indented contact", "Title:\n   Part\n   One\nContact:\n\tx\n\ty\n\nZ", true,
       "Part\nOne", "x\ny", "Z"},
      {"only a title page", "Title: Alone", true, "Alone", "", ""},
      {"byte-order mark", "\xEF\xBB\xBFTitle: T\n\nB", true, "T", "", "B"},
  };
  // Without a title page the offset stays 0, so the expected body is the whole text. In the CRLF
  // case "   with notes" continues the unknown Format key and is dropped with it, and both blank
  // lines are skipped before "Body".
  for (const auto& c : cases) {
    auto read = readFountainTitlePage(c.text);
    ASSERT_EQ(read.page.has_value(), c.hasPage) << c.name;
    if (c.hasPage) {
      EXPECT_EQ(read.page->title, c.title) << c.name;
      EXPECT_EQ(read.page->contactInfo, c.contact) << c.name;
    }
    EXPECT_EQ(c.text.substr(read.bodyOffset), c.body) << c.name;
  }
}

TEST(TitlePage, JsonFields) {
  auto page = titlePageFromJson(R"({"id":"metadata-s1","title":"T","author":"A","writtenBy":"W","basedOn":"B",
    "draftDate":"D","copyright":"C","contactInfo":"x\ny","extra":1,"scriptId":5})");
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(*page, (TitlePage{"T", "A", "W", "B", "D", "C", "x\ny"}));
  EXPECT_EQ(*titlePageFromJson(titlePageToJson(*page)), *page);
  // A value of another type counts as missing instead of failing the whole page.
  EXPECT_EQ(*titlePageFromJson(R"({"title":7})"), TitlePage{});
  EXPECT_FALSE(titlePageFromJson("[]").ok());
  EXPECT_FALSE(titlePageFromJson("{").ok());
}

TEST(FountainImport, TitlePageLinesLeaveTheBody) {
  auto script = readFountainScript("Title: T\nAuthor: A\n\n.INT. ROOM\n\nShe sits.");
  ASSERT_TRUE(script.titlePage);
  EXPECT_EQ(script.titlePage->author, "A");
  ASSERT_EQ(script.document.size(), 2u);
  // The leading dot forces a heading in Fountain and is not part of its text.
  EXPECT_EQ(script.document.block(0).scriptType, "heading");
  EXPECT_EQ(script.document.block(0).text(), "INT. ROOM");

  auto result = importFountainText("Title: T\n\nINT. ROOM - DAY\n");
  ASSERT_TRUE(result.success);
  EXPECT_NE(result.content.find("\"text\":\"Title: T\""), std::string::npos);  // a plain import keeps them
  EXPECT_EQ(importFountainFile("/nonexistent/x.fountain").error.message, "Failed to read file");
  EXPECT_EQ(importFountainFile("/dev/zero").error.message, "Failed to read file");  // would never end
}

}  // namespace
}  // namespace penlore::interchange

namespace penlore::interchange {
namespace {

TEST(ImportMode, ChosenFileMustFitTheMode) {
  // The ending has to include the dot, so a file named just "fountain" is refused, and only the
  // last extension counts, which refuses "a.fdx.txt". Case is ignored.
  struct Case {
    ImportMode mode;
    const char* name;
    bool accepted;
  } cases[] = {{ImportMode::Fountain, "Draft.FOUNTAIN", true}, {ImportMode::Fountain, "draft.fdx", false},
               {ImportMode::Fountain, "fountain", false},      {ImportMode::Fdx, "a.Fdx", true},
               {ImportMode::Fdx, "a.fdx.txt", false}};
  // importFileTypeError returns a message only when it refuses, so an empty result means the file
  // is accepted.
  for (const auto& c : cases) EXPECT_EQ(!importFileTypeError(c.mode, c.name), c.accepted) << c.name;
  EXPECT_EQ(*importFileTypeError(ImportMode::Fountain, "x.txt"), "Invalid file type. Please select a .fountain file.");
  EXPECT_EQ(*importFileTypeError(ImportMode::Fdx, "x.txt"), "Invalid file type. Please select a .fdx file.");
  EXPECT_EQ(importModeFromName("fdx"), ImportMode::Fdx);
  EXPECT_FALSE(importModeFromName("pdf"));
}

}  // namespace
}  // namespace penlore::interchange
