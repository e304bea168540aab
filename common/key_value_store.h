#pragma once
// Per-machine key/value storage (language, theme, anonymous id, cached user, backend session,
// last backup time): one JSON object of string values in a file of the configuration directory.
// Every change rewrites the file atomically (temporary file, fsync, rename) with mode 0600, so
// a crash leaves the old or the new file, never a mixture. Values may hold secrets: nothing here
// logs a value.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "common/result.h"

namespace penlore::common {

class KeyValueStore {
 public:
  // Reads the file if present. A missing file is an empty store; an unreadable or malformed one
  // is logged and treated as empty (it is replaced at the next write).
  explicit KeyValueStore(std::filesystem::path file);

  std::optional<std::string> get(const std::string& key) const;
  Status set(const std::string& key, const std::string& value);
  Status remove(const std::string& key);
  bool contains(const std::string& key) const { return values_.count(key) > 0; }
  const std::filesystem::path& file() const { return file_; }

 private:
  Status write() const;

  std::filesystem::path file_;
  std::map<std::string, std::string> values_;
};

// Writes bytes to path atomically: a temporary file beside it, fsync, rename, then fsync of the
// directory. The file gets `mode` (0600 by default); missing parent directories are created.
Status writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                           unsigned mode = 0600);

// Reads a whole file; fails with the system's error text.
Result<std::string> readFile(const std::filesystem::path& path);

}  // namespace penlore::common
