/*
 * Moves records between the database and a backup, and writes the backup file to disk. Export
 * reads everything at once with readAllBackupRecords, or lists the ids with planBackupRead and
 * fetches them through repeated readBackupBatch calls. Import first stamps and validates the
 * parsed records, then BackupImportJob writes them step by step, each step in one transaction,
 * keeping its place in its members between calls. importBackupRecords shows the required order:
 * prepare, then step until it yields true. Export and import both follow the order of
 * backupCollections.
 */
#include "store/backup_service.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <unistd.h>

#include "common/log.h"
#include "store/database.h"
#include "store/schemas.h"

namespace penlore::store {

using Json = nlohmann::json;
using common::Result;
using common::Status;

namespace {

constexpr const char* kComponent = "Backup Service";
// Handled apart during import: these records are not stamped as pending, not cleared in replace
// mode, and never written over an existing one.
constexpr const char* kPreferences = "user_preferences";

// Fetches only the id field, so large record contents stay unread. The set gives the ids sorted
// and without repeats; a row without a string id is left out.
Result<std::set<std::string>> liveIds(Database& database, const std::string& collection) {
  auto rows = database.findFields(collection, {"id"});
  if (!rows) return rows.error();
  std::set<std::string> ids;
  for (const Json& row : rows.value()) {
    if (row.contains("id") && row["id"].is_string()) ids.insert(row["id"].get<std::string>());
  }
  return ids;
}

// The counter a collection's imported or skipped records add to; none for outlines and title pages.
std::size_t* counterOf(BackupImportCounts& counts, const std::string& collection) {
  if (collection == "projects") return &counts.projects;
  if (collection == "scripts") return &counts.scripts;
  if (collection == "script_versions") return &counts.versions;
  if (collection == "scenes") return &counts.scenes;
  if (collection == "characters") return &counts.characters;
  if (collection == "locations") return &counts.locations;
  if (collection == "props") return &counts.props;
  if (collection == "notes") return &counts.notes;
  if (collection == kPreferences) return &counts.userPreferences;
  return nullptr;
}

}  // namespace

// Matches the exact lower-case names; anything else gives no mode, and the caller must handle
// that.
std::optional<BackupImportMode> backupImportModeFromName(std::string_view name) {
  if (name == "merge") return BackupImportMode::Merge;
  if (name == "replace") return BackupImportMode::Replace;
  return std::nullopt;
}

// Holds ids only, so the records can be fetched later in small portions. `total` is the value
// `position` reaches in readBackupBatch once everything has been read.
Result<BackupReadPlan> planBackupRead(Database& database) {
  BackupReadPlan plan;
  for (const BackupCollection& entry : backupCollections()) {
    auto ids = liveIds(database, entry.collection);
    if (!ids) return ids.error();
    plan.total += ids.value().size();
    plan.ids.emplace_back(entry.collection, std::vector<std::string>(ids.value().begin(), ids.value().end()));
  }
  return plan;
}

// `position` counts through the collections laid end to end, and `offset` is where the current one
// starts. With 3 projects and 5 scripts, position 4 is the second script, ids[4 - 3]. The caller
// keeps `position` and `records` between calls and passes the same plan each time.
Status readBackupBatch(Database& database, const BackupReadPlan& plan, std::size_t& position, std::size_t batch,
                       BackupRecords& records) {
  std::size_t offset = 0;
  std::size_t read = 0;
  for (const auto& [collection, ids] : plan.ids) {
    std::vector<Json>& list = records[collection];
    // For a collection finished in an earlier call, the position is already at or past its end, so
    // the loop body does not run.
    for (; position < offset + ids.size() && read < batch; ++position, ++read) {
      auto record = database.findById(collection, ids[position - offset]);
      if (!record) return record.error();
      // A record removed since the plan was made is left out, yet still counts towards `position`
      // and the batch, so progress reaches the total.
      if (record.value()) list.push_back(std::move(*record.value()));
    }
    offset += ids.size();
    if (read >= batch) break;
  }
  return {};
}

Result<BackupRecords> readAllBackupRecords(Database& database) {
  BackupRecords records;
  for (const BackupCollection& entry : backupCollections()) {
    auto rows = database.find(entry.collection);
    if (!rows) return rows.error();
    records[entry.collection] = std::move(rows.value());
  }
  return records;
}

Json importCountsJson(const BackupImportCounts& counts, bool withPreferences) {
  Json json = {{"projects", counts.projects}, {"scripts", counts.scripts},       {"scenes", counts.scenes},
               {"characters", counts.characters}, {"locations", counts.locations}, {"props", counts.props},
               {"notes", counts.notes},       {"versions", counts.versions}};
  if (withPreferences) json["userPreferences"] = counts.userPreferences;
  return json;
}

// Changes the parsed records in place and writes nothing to the database. It relies on readBackup
// having given each record a string id, which the error text uses.
Status prepareBackupRecords(ParsedBackup& backup, common::Millis now) {
  for (auto& [collection, records] : backup.records) {
    const CollectionSchema* schema = findCollectionSchema(collection);
    if (!schema) return Status::failure(kInvalidBackupFormatError);
    for (Json& record : records) {
      if (collection != kPreferences && schema->hasEnvelope) {
        // Stamped before validateDocument runs, so the schema is checked against the values that
        // will be stored.
        record["syncStatus"] = "pending";
        record["localModifiedAt"] = now;
      }
      std::vector<std::string> broken = validateDocument(*schema, record);
      if (!broken.empty()) {
        return Status::failure("Invalid " + collection + " record " + record["id"].get<std::string>() + ": " +
                               broken.front());
      }
    }
  }
  return {};
}

BackupImportJob::BackupImportJob(Database& database, ParsedBackup backup, BackupImportMode mode)
    : database_(database), backup_(std::move(backup)), mode_(mode) {
  // The total covers the backup's records only; removals in replace mode are not part of it.
  for (const auto& [collection, records] : backup_.records) total_ += records.size();
}

namespace {

// About what a record adds to a step: its stored document text dominates.
std::size_t recordWeight(const Json& record) {
  auto content = record.find("content");
  // The fixed 256 makes records without content use up the budget too: with maxBytes at 1000, a
  // step ends after four of them (1024).
  return 256 + (content != record.end() && content->is_string() ? content->get_ref<const std::string&>().size() : 0);
}

}  // namespace

// Yields true once all collections have been passed, false while more steps are needed. In replace
// mode the first steps only remove existing records; writing begins in a later call.
Result<bool> BackupImportJob::step(std::size_t maxBytes) {
  const auto& order = backupCollections();
  std::size_t bytes = 0;
  Status written = database_.transaction([&]() -> Status {
    if (mode_ == BackupImportMode::Replace && !cleared_) {
      if (!clearing_) {
        common::logComponent(common::LogLevel::Info, kComponent, "Clearing existing data...");
        // The ids to remove are gathered in the first clearing step only; later steps go on
        // emptying the same list.
        clearing_ = true;
        for (const BackupCollection& entry : order) {
          // The string_view makes this compare text; two `const char*` would compare as addresses.
          if (entry.collection == std::string_view(kPreferences)) continue;
          auto ids = liveIds(database_, entry.collection);
          if (!ids) return ids.error();
          for (const std::string& id : ids.value()) toRemove_.emplace_back(entry.collection, id);
        }
      }
      // Removed a bounded number at a time, like the writes.
      for (std::size_t n = 0; n < kClearStepRecords && !toRemove_.empty(); ++n) {
        // Working from the back removes collections in the reverse of their import order. An entry
        // leaves the list only after its removal succeeded.
        auto removed = database_.remove(toRemove_.back().first, toRemove_.back().second);
        if (!removed) return removed.error();
        toRemove_.pop_back();
      }
      return {};
    }
    while (collection_ < order.size() && bytes < maxBytes) {
      const BackupCollection& entry = order[collection_];
      auto records = backup_.records.find(entry.collection);
      // Reached both for a collection the backup lacks and for one whose records are done; record_
      // restarts at 0 for the next.
      if (records == backup_.records.end() || record_ >= records->second.size()) {
        ++collection_;
        record_ = 0;
        continue;
      }
      const bool preferences = entry.collection == std::string_view(kPreferences);
      // The budget is tested before a record, not after, so a single record larger than what is
      // left is still written whole.
      for (; record_ < records->second.size() && bytes < maxBytes; ++record_, ++position_) {
        const Json& record = records->second[record_];
        auto existing = database_.findFields(entry.collection, {"id"}, Query::where("id", record["id"].get<std::string>()));
        if (!existing) return existing.error();
        // Merge keeps what the database has and counts it as skipped. In replace mode only
        // preferences can be kept here, and they are not counted.
        if (!existing.value().empty() && (mode_ == BackupImportMode::Merge || preferences)) {
          if (mode_ == BackupImportMode::Merge && !preferences) {
            if (std::size_t* skipped = counterOf(result_.skipped, entry.collection)) ++*skipped;
          }
          // Still advances record_ and position_, so skipped records count as progress, but they
          // add nothing to `bytes`.
          continue;
        }
        auto upserted = database_.upsert(entry.collection, record);
        if (!upserted) return upserted.error();
        if (std::size_t* imported = counterOf(result_.imported, entry.collection)) ++*imported;
        bytes += recordWeight(record);
      }
    }
    return {};
  });
  if (!written) return written.error();
  // cleared_ is still false only if this call was a clearing step. When the list has run out, the
  // next call starts writing; an empty database also spends one step here.
  if (mode_ == BackupImportMode::Replace && !cleared_) {
    cleared_ = toRemove_.empty();
    return false;
  }
  // If the budget ran out exactly on the last record, this is still false, and one more step
  // passes the finished collection and yields true.
  return collection_ >= order.size();
}

Result<BackupImportResult> importBackupRecords(Database& database, ParsedBackup backup, BackupImportMode mode,
                                               common::Millis now) {
  // All records are validated before the job exists, so an invalid one fails the import with the
  // database unchanged.
  if (auto prepared = prepareBackupRecords(backup, now); !prepared) return prepared.error();
  BackupImportJob job(database, std::move(backup), mode);
  for (;;) {
    auto done = job.step();
    if (!done) return done.error();
    if (done.value()) return job.result();
  }
}

// Keyed by database collection name, not by the backup's keys. The first count that fails ends the
// whole call.
Result<Json> backupStatistics(Database& database) {
  Json counts = Json::object();
  for (const char* collection : {"projects", "scripts", "scenes", "characters", "locations", "props", "notes",
                                 "script_versions", "script_metadata"}) {
    auto count = database.count(collection);
    if (!count) return count.error();
    counts[collection] = count.value();
  }
  return counts;
}

bool backupReminderDue(std::optional<common::Millis> lastBackup, common::Millis now, int days) {
  if (!lastBackup) return true;
  // Due from the exact moment on: 7 days is 604,800,000 ms. The cast comes before the
  // multiplication because 25 days would already overflow a 32-bit int.
  return now - *lastBackup >= static_cast<common::Millis>(days) * 86'400'000;
}

std::optional<common::Millis> parseLastBackupTime(const std::optional<std::string>& stored) {
  if (!stored || stored->empty()) return std::nullopt;
  common::Millis value = 0;
  auto [end, error] = std::from_chars(stored->data(), stored->data() + stored->size(), value);
  // The whole string must be one number in range: "123abc" gives no time, which backupReminderDue
  // treats as due.
  if (error != std::errc() || end != stored->data() + stored->size()) return std::nullopt;
  return value;
}

// Never overwrites a file: if "a.penlore" is taken it tries "a (2).penlore", then "a (3).penlore",
// and returns the path it used.
Result<std::filesystem::path> writeNewBackupFile(const std::filesystem::path& folder, const std::string& fileName,
                                                 std::string_view bytes) {
  std::error_code ec;
  // The error code is not examined here; if the folder could not be made, the open below fails and
  // reports it.
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path name(fileName);
  const std::string stem = name.stem().string();
  const std::string extension = name.extension().string();
  for (int attempt = 1; attempt < 10000; ++attempt) {
    const std::filesystem::path path =
        folder / (attempt == 1 ? fileName : stem + " (" + std::to_string(attempt) + ")" + extension);
    // O_EXCL: the name is claimed only when no file has it, even one created a moment ago.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      // Only a taken name is worth another attempt; other errors would meet the next name as well.
      if (errno == EEXIST) continue;
      return Result<std::filesystem::path>::failure(std::string("Cannot create ") + path.string() + ": " +
                                                    std::strerror(errno));
    }
    std::size_t offset = 0;
    while (offset < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + offset, bytes.size() - offset);
      // A signal interrupted the call before any byte was written, so the same range is tried
      // again. A short write moves `offset` on, and the loop sends the rest.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Read before close and remove, either of which may change errno.
        const std::string reason = std::strerror(errno);
        ::close(fd);
        std::filesystem::remove(path, ec);
        return Result<std::filesystem::path>::failure("Cannot write " + path.string() + ": " + reason);
      }
      offset += static_cast<std::size_t>(n);
    }
    const bool synced = ::fsync(fd) == 0;
    // fsync comes first, as it needs the open descriptor, and close runs even when it failed, so
    // the descriptor is not leaked. Either failure removes the file, so success is reported only
    // for a fully synced one.
    if (::close(fd) != 0 || !synced) {
      std::filesystem::remove(path, ec);
      return Result<std::filesystem::path>::failure("Cannot write " + path.string());
    }
    return path;
  }
  return Result<std::filesystem::path>::failure("No free file name in " + folder.string());
}

}  // namespace penlore::store
