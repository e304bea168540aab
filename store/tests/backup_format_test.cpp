// The backup file's own rules: its name, the document it holds, the limits of the reader and the
// reminder.
#include "store/backup_format.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "store/backup_service.h"
#include "store/lz_string.h"

namespace penlore::store {
namespace {

using nlohmann::json;

TEST(BackupFormat, FileNameAndDocumentCarryTheExportTime) {
  const common::Millis time = 1772355907123;  // 2026-03-01T09:05:07.123Z
  EXPECT_EQ(isoTime(time), "2026-03-01T09:05:07.123Z");
  // The colons and the dot of the ISO time become dashes in the name, leaving the dot before the
  // extension as the only one.
  EXPECT_EQ(backupFileName(time), "penlore-backup-2026-03-01T09-05-07-123Z.penlore");

  BackupRecords records;
  records["projects"] = {json{{"id", "project-1"}}};
  records["script_versions"] = {json{{"id", "v1"}}, json{{"id", "v2"}}};
  const json document = backupDocument(records, time);
  EXPECT_EQ(document["version"], 2);
  EXPECT_EQ(document["appVersion"], "1.0.9");
  EXPECT_EQ(document["exportedAt"], "2026-03-01T09:05:07.123Z");
  // The records use the collection name script_versions, the document scriptVersions; reading the
  // file back below must return the first form.
  EXPECT_EQ(document["data"]["scriptVersions"].size(), 2u);
  // No preferences were put into the records, yet the document still lists them as an empty array.
  EXPECT_EQ(document["data"]["userPreferences"], json::array());
  EXPECT_EQ(document["metadata"]["totalVersions"], 2);
  EXPECT_EQ(document["metadata"]["totalProjects"], 1);

  // The file is the document's JSON text, compressed, as UTF-8; the reader gives it back.
  const EncodedBackup encoded = encodeBackup(document);
  EXPECT_EQ(encoded.fileText, encodeBackupText(document.dump()));
  auto read = readBackup(encoded.fileText);
  ASSERT_TRUE(read.ok()) << read.errorMessage();
  EXPECT_EQ(read.value().records.at("script_versions").size(), 2u);
  EXPECT_EQ(read.value().records.at("projects").at(0)["id"], "project-1");
}

TEST(BackupFormat, AFileLargerThanTheLimitIsRefusedUnread) {
  // One byte over the limit is the smallest size that must be refused, with the general error for
  // an invalid file.
  const std::string huge(kMaxBackupFileBytes + 1, ' ');
  EXPECT_EQ(readBackup(huge).errorMessage(), kInvalidBackupFileError);
}

TEST(BackupFormat, TheVersionIsShownAsWritten) {
  // The collections are present but empty, so the version is what the expected message is about.
  json document = {{"version", 3.5}, {"data", {{"projects", json::array()}, {"scripts", json::array()},
                                               {"scenes", json::array()}, {"characters", json::array()},
                                               {"locations", json::array()}, {"props", json::array()}}}};
  EXPECT_EQ(readBackup(encodeBackupText(document.dump())).errorMessage(),
            "Backup version 3.5 is not supported. Please update the app.");
  // The JSON text holds 4.0, but the message must show a plain 4, while 3.5 above keeps its
  // fraction.
  document["version"] = 4.0;
  EXPECT_EQ(readBackup(encodeBackupText(document.dump())).errorMessage(),
            "Backup version 4 is not supported. Please update the app.");
}

TEST(BackupReminder, DueWithoutABackupAndFromSevenDaysOn) {
  const common::Millis day = 86'400'000;
  EXPECT_TRUE(backupReminderDue(std::nullopt, 0));
  // Seven days are 604,800,000 ms. With a backup at 1000, the reminder is not due one millisecond
  // before that span has passed and is due exactly when it has.
  EXPECT_FALSE(backupReminderDue(1000, 1000 + 7 * day - 1));
  EXPECT_TRUE(backupReminderDue(1000, 1000 + 7 * day));
  EXPECT_EQ(parseLastBackupTime(std::string("1772355907123")), 1772355907123);
  // Text that is not a number reads like a missing value, which the first check above treats as
  // due.
  EXPECT_EQ(parseLastBackupTime(std::string("soon")), std::nullopt);
  EXPECT_EQ(parseLastBackupTime(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace penlore::store
