/*
 * Keeps string pairs in memory and mirrors them to one JSON file. The constructor loads the file
 * once; after that get reads only the map, while set and remove change the map, call write, and
 * undo the change if writing fails. Memory and file therefore agree on the outcome reported to the
 * caller.
 */
#include "common/key_value_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "common/json.h"
#include "common/log.h"

namespace penlore::common {

namespace fs = std::filesystem;

Result<std::string> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Result<std::string>::failure(path.string() + ": " + std::strerror(errno));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  // Only a read error counts as failure; an empty file gives an empty string.
  if (in.bad()) return Result<std::string>::failure(path.string() + ": read failed");
  return buffer.str();
}

Status writeFileAtomically(const fs::path& path, std::string_view bytes, unsigned mode) {
  std::error_code ec;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  // The temporary file sits in the same directory because rename is atomic only within one file
  // system. The process id keeps two processes from writing the same temporary file.
  fs::path temp = path;
  temp += ".tmp-" + std::to_string(::getpid());
  // The umask can remove bits from the mode given here, and a leftover file keeps its old mode, so
  // fchmod sets it explicitly.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return Status::failure(temp.string() + ": " + std::strerror(errno));
  ::fchmod(fd, mode);
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  // write may accept only part of the data: if 6 of 10 bytes are taken, the next pass writes the
  // other 4. An interrupted call is repeated.
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before close and unlink, which may overwrite errno.
      std::string err = std::strerror(errno);
      ::close(fd);
      ::unlink(temp.c_str());
      return Status::failure(temp.string() + ": " + err);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  // The data has to be on disk before the rename, or a crash could leave the final name on
  // incomplete content.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    std::string err = std::strerror(errno);
    ::unlink(temp.c_str());
    return Status::failure(temp.string() + ": " + err);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    std::string err = std::strerror(errno);
    ::unlink(temp.c_str());
    return Status::failure(path.string() + ": " + err);
  }
  // A bare file name has no parent path, so its directory is the current one. Syncing the
  // directory makes the rename itself durable; the outcome is not reported, since the new file is
  // already in place.
  fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return Status::success();
}

KeyValueStore::KeyValueStore(fs::path file) : file_(std::move(file)) {
  std::error_code ec;
  if (!fs::exists(file_, ec)) return;
  auto text = readFile(file_);
  if (!text) {
    logWarning("[Storage] Failed to read " + file_.string() + ": " + text.errorMessage());
    return;
  }
  auto parsed = parseJson(*text);
  if (!parsed || !parsed->is_object()) {
    logWarning("[Storage] Ignoring malformed storage file " + file_.string());
    return;
  }
  for (auto it = parsed->begin(); it != parsed->end(); ++it) {
    // Values that are not strings are skipped, so {"a":"x","b":1} loads only "a" and the next
    // write leaves "b" out.
    if (it.value().is_string()) values_[it.key()] = it.value().get<std::string>();
  }
}

std::optional<std::string> KeyValueStore::get(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

Status KeyValueStore::set(const std::string& key, const std::string& value) {
  auto previous = values_.find(key);
  // Optional, so that a rollback can tell a key that was absent from one that held an empty
  // string.
  std::optional<std::string> old;
  if (previous != values_.end()) old = previous->second;
  // The map changes before the write because write serialises the whole map.
  values_[key] = value;
  Status written = write();
  if (!written) {
    if (old)
      values_[key] = *old;
    else
      values_.erase(key);
  }
  return written;
}

Status KeyValueStore::remove(const std::string& key) {
  auto it = values_.find(key);
  // Removing an absent key succeeds without touching the file.
  if (it == values_.end()) return Status::success();
  std::string old = it->second;
  values_.erase(it);
  Status written = write();
  if (!written) values_[key] = old;
  return written;
}

Status KeyValueStore::write() const {
  Json object = Json::object();
  for (const auto& [k, v] : values_) object[k] = v;
  return writeFileAtomically(file_, dumpJson(object), 0600);
}

}  // namespace penlore::common
