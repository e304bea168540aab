#pragma once
// The backup file: the whole local database as one JSON document, compressed with LZ-String's
// UTF-16 form and written as UTF-8 text. encodeBackup builds and compresses the document;
// readBackup is the reader of outside input: it refuses anything that is not a well-formed
// backup (too large, not compressed text, not JSON, nested too deeply, wrong shapes, duplicate
// ids, a newer version) with the error text the writer is shown, and never crashes.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/scheduler.h"

namespace penlore::store {

inline constexpr int kBackupVersion = 2;
inline constexpr const char* kBackupFileExtension = ".penlore";
inline constexpr int kBackupReminderDays = 7;
inline constexpr const char* kBackupAppVersion = "1.0.9";
inline constexpr const char* kLastBackupKey = "penlore_last_backup";

// The largest backup file read, in bytes, and the deepest JSON nesting accepted in it (records
// are a few levels deep; a stored document is a string inside them).
inline constexpr std::size_t kMaxBackupFileBytes = std::size_t{256} << 20;
inline constexpr std::size_t kMaxBackupNesting = 64;

inline constexpr const char* kDecompressFailedError =
    "Failed to decompress backup file. The file may be corrupted.";
inline constexpr const char* kInvalidBackupFileError =
    "Invalid backup file. Please select a valid .penlore backup file.";
inline constexpr const char* kInvalidBackupFormatError = "Invalid backup file format";

// One entry per key of `data`: the key, its collection, and whether a backup must have it.
struct BackupCollection {
  const char* key;
  const char* collection;
  bool required;
};
// In the order records are written back on import.
const std::vector<BackupCollection>& backupCollections();

// Records per collection name.
using BackupRecords = std::map<std::string, std::vector<nlohmann::json>>;

struct EncodedBackup {
  std::string fileText;     // the bytes of the file (UTF-8)
  std::size_t plainBytes = 0;       // the JSON text, UTF-8
  std::size_t compressedBytes = 0;  // the file
  std::map<std::string, std::size_t> metadata;  // the counts written under `metadata`
};

// "2026-03-01T09:05:07.123Z".
std::string isoTime(common::Millis time);
// "penlore-backup-2026-03-01T09-05-07-123Z.penlore".
std::string backupFileName(common::Millis time);

// The backup document for the records, exported at `time`.
nlohmann::json backupDocument(const BackupRecords& records, common::Millis time);
// A JSON text as the file's bytes: compressed, UTF-8.
std::string encodeBackupText(std::string_view json);
// The document as file text, with its sizes and counts.
EncodedBackup encodeBackup(const nlohmann::json& document);

struct ParsedBackup {
  int version = 0;
  BackupRecords records;  // only the collections the backup has
};

// Reads the file's bytes into records, or fails with the text to show.
common::Result<ParsedBackup> readBackup(std::string_view fileBytes);

}  // namespace penlore::store
