#pragma once
// The database side of backups: reading every record of the backed-up collections, writing a
// read backup's records back (merging into or replacing what is there), the statistics of the
// Backup tab, the reminder rule and the writing of the file without replacing another.
// Database calls are made on the scheduler's thread; the pure steps (encoding, reading the file)
// are in store/backup_format.h and may run anywhere.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/scheduler.h"
#include "store/backup_format.h"

namespace penlore::store {

class Database;

enum class BackupImportMode { Merge, Replace };
// "merge" or "replace"; nothing for another word.
std::optional<BackupImportMode> backupImportModeFromName(std::string_view name);

// The ids of every live record of the backed-up collections, to be read in batches so that a
// large database never holds the loop for long.
struct BackupReadPlan {
  std::vector<std::pair<std::string, std::vector<std::string>>> ids;  // per collection
  std::size_t total = 0;
};
common::Result<BackupReadPlan> planBackupRead(Database& database);
// Reads up to `batch` further records of the plan into `records`; `position` counts the
// records read so far. Records removed since the plan are left out.
common::Status readBackupBatch(Database& database, const BackupReadPlan& plan, std::size_t& position,
                               std::size_t batch, BackupRecords& records);
// Every record at once.
common::Result<BackupRecords> readAllBackupRecords(Database& database);

struct BackupImportCounts {
  std::size_t projects = 0, scripts = 0, scenes = 0, characters = 0, locations = 0, props = 0, notes = 0,
              versions = 0, userPreferences = 0;
};
struct BackupImportResult {
  BackupImportCounts imported;
  BackupImportCounts skipped;  // userPreferences stays 0
};
nlohmann::json importCountsJson(const BackupImportCounts& counts, bool withPreferences);

// Stamps every record to be written ("pending", `localModifiedAt` now) and checks each against
// its collection's schema; the first refusal fails with its text. Touches no database, so it may
// run on a worker thread.
common::Status prepareBackupRecords(ParsedBackup& backup, common::Millis now);

// Writes a prepared backup's records back in steps, each one transaction of a bounded size, so
// that a large import gives the loop back between steps. Replace first removes the records of
// every backed-up collection but the preferences (without queueing sync operations). A record
// whose id exists is skipped in merge mode; a preferences record is written only when its id is
// new. A failed step leaves the steps before it written.
class BackupImportJob {
 public:
  BackupImportJob(Database& database, ParsedBackup backup, BackupImportMode mode);
  // One step; true once every record is written.
  common::Result<bool> step(std::size_t maxBytes = kImportStepBytes);
  std::size_t written() const { return position_; }
  std::size_t total() const { return total_; }
  const BackupImportResult& result() const { return result_; }

  static constexpr std::size_t kImportStepBytes = std::size_t{256} << 10;
  static constexpr std::size_t kClearStepRecords = 16;

 private:
  Database& database_;
  ParsedBackup backup_;
  BackupImportMode mode_;
  bool cleared_ = false;
  bool clearing_ = false;
  std::vector<std::pair<std::string, std::string>> toRemove_;  // collection, id
  std::size_t collection_ = 0;  // index into backupCollections()
  std::size_t record_ = 0;      // within that collection
  std::size_t position_ = 0;
  std::size_t total_ = 0;
  BackupImportResult result_;
};

// prepareBackupRecords and every step at once.
common::Result<BackupImportResult> importBackupRecords(Database& database, ParsedBackup backup,
                                                       BackupImportMode mode, common::Millis now);

// The Backup tab's counts: projects, scripts, scenes, characters, locations, props, notes,
// script_versions, script_metadata.
common::Result<nlohmann::json> backupStatistics(Database& database);

// True when there is no last backup or at least `days` days have passed since it.
bool backupReminderDue(std::optional<common::Millis> lastBackup, common::Millis now,
                       int days = kBackupReminderDays);
// The stored last backup time ("penlore_last_backup", decimal milliseconds); nothing when
// missing or not a number.
std::optional<common::Millis> parseLastBackupTime(const std::optional<std::string>& stored);

// Writes bytes to a new file in folder named `fileName`, or "<stem> (2)<ext>", "<stem> (3)<ext>"…
// when that name is taken: an existing file is never replaced. Returns the path written.
common::Result<std::filesystem::path> writeNewBackupFile(const std::filesystem::path& folder,
                                                         const std::string& fileName, std::string_view bytes);

}  // namespace penlore::store
