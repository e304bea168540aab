#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

namespace penlore::cli {

namespace fs = std::filesystem;
using common::Status;

namespace {

Status errnoFailure(const fs::path& path, int error = errno) {
  return Status::failure(path.string() + ": " + std::strerror(error));
}

Status writeAll(int fd, std::string_view bytes, const fs::path& path) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errnoFailure(path);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return Status::success();
}

// A device or a pipe: opened as it is (never created, never truncated) and written through.
Status writeInPlace(const fs::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errnoFailure(path);
  Status status = writeAll(fd, bytes, path);
  // Devices and pipes that cannot be synchronised say so with EINVAL or ENOTSUP; that is no failure.
  if (status && ::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EROFS) status = errnoFailure(path);
  if (::close(fd) != 0 && status) status = errnoFailure(path);
  return status;
}

// A complete new file under a temporary name in the target's folder, then renamed over the
// target, so the target holds the old bytes or the new ones and never a part. `mode` < 0 leaves
// the creation mode to the umask.
Status replaceWhole(const fs::path& target, std::string_view bytes, int mode) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::random_device random;
  fs::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = folder / ("." + target.filename().string() + "." + std::to_string(random()) + ".tmp");
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return errnoFailure(target);
  }
  if (fd < 0) return Status::failure(target.string() + ": no free temporary name in " + folder.string());
  Status status = writeAll(fd, bytes, target);
  if (status && mode >= 0) (void)::fchmod(fd, static_cast<mode_t>(mode));
  if (status && ::fsync(fd) != 0) status = errnoFailure(target);
  if (::close(fd) != 0 && status) status = errnoFailure(target);
  if (status && ::rename(temporary.c_str(), target.c_str()) != 0) status = errnoFailure(target);
  if (!status) {
    ::unlink(temporary.c_str());
    return status;
  }
  int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return Status::success();
}

}  // namespace

Status writeOutputFile(const fs::path& path, std::string_view bytes) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return errnoFailure(path);
    struct stat link;
    if (::lstat(path.c_str(), &link) == 0) return Status::failure(path.string() + ": a symbolic link to nothing");
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    return replaceWhole(path, bytes, -1);
  }
  if (S_ISREG(st.st_mode)) {
    // Through a symbolic link the file it names is replaced; the link stays.
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return errnoFailure(path);
    return replaceWhole(resolved, bytes, static_cast<int>(st.st_mode & 07777));
  }
  if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) return writeInPlace(path, bytes);
  if (S_ISDIR(st.st_mode)) return errnoFailure(path, EISDIR);
  return Status::failure(path.string() + ": not a regular file, a character device or a pipe");
}

}  // namespace penlore::cli
