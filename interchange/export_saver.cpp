/*
 * Turns a script title into a single folder entry and puts the bytes there without replacing a
 * file. saveNewFile splits the requested name into stem and extension, writes the bytes to a
 * temporary file, then hard-links that file to the first free numbered name and removes the
 * temporary one. The temporary file sits in the target folder because a hard link cannot cross
 * file systems. Failures of system calls travel through errno, so it has to be read or saved
 * before another call can change it.
 */
#include "interchange/export_saver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "common/paths.h"
#include "common/utf8.h"
#include "interchange/text_utils.h"

namespace penlore::interchange {

namespace {

constexpr std::size_t kMaxNameBytes = 200;  // leaves room for " (n)" and the extension

// write() may accept only part of the bytes, so the loop drops what was taken and goes on with the
// rest. An interrupted call is retried; on any other error errno is left for the caller to report.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

common::Status errnoStatus(const std::string& what) {
  return common::Status::failure(what + ": " + std::strerror(errno));
}

// Number 0 gives the plain name; stem "Title", extension ".pdf" and n = 2 give "Title (2).pdf".
std::string candidateName(std::string_view stem, std::string_view ext, int n) {
  std::string name(stem);
  if (n > 0) name += " (" + std::to_string(n) + ")";
  name += ext;
  return name;
}

// Writes a complete temporary file in the folder; returns its path.
common::Result<std::filesystem::path> writeTemporary(const std::filesystem::path& folder, std::string_view bytes) {
  std::random_device rd;
  for (int attempt = 0; attempt < 16; ++attempt) {
    auto path = folder / (".penlore-export-" + std::to_string(rd()) + ".tmp");
    // O_EXCL makes open fail on a name already in use, so another export's temporary file is not
    // overwritten; the loop then draws a new number, up to 16 times.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return common::Result<std::filesystem::path>::failure(errnoStatus(path.string()).errorMessage());
    }
    // The data is synced before the caller links the file to its final name, so that name does not
    // point to contents still waiting to reach the disk.
    const bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // close and unlink can both change errno, so the cause of the write failure is kept across
    // them.
    const int savedErrno = errno;
    ::close(fd);
    if (!ok) {
      ::unlink(path.c_str());
      errno = savedErrno;
      return common::Result<std::filesystem::path>::failure(errnoStatus(path.string()).errorMessage());
    }
    return path;
  }
  return common::Result<std::filesystem::path>::failure("Could not create a temporary file in " + folder.string());
}

}  // namespace

std::string safeFileName(std::string_view name) {
  std::string text = common::isValidUtf8(name) ? std::string(name)
                                               : common::utf16ToUtf8(common::utf8ToUtf16(name));
  std::string out;
  out.reserve(text.size());
  // Working byte by byte is enough: in UTF-8 the bytes of a multi-byte character are all 0x80 or
  // above, so none matches a separator or control code. "INT/EXT" becomes "INT-EXT".
  for (unsigned char c : text) {
    if (c == '/' || c == '\\') out += '-';
    else if (c < 0x20 || c == 0x7F) continue;
    else out += static_cast<char>(c);
  }
  std::string_view view = out;
  // Dots and white space are stripped in one loop because they can alternate, as in ". .Title". A
  // name of dots alone, such as "..", ends up empty and gets the fallback name below.
  while (!view.empty()) {
    if (view.front() == '.') {
      view.remove_prefix(1);
    } else if (std::size_t n = whiteSpaceLengthAt(view, 0)) {
      view.remove_prefix(n);
    } else {
      break;
    }
  }
  view = trimText(view);
  std::string result(view);
  if (result.size() > kMaxNameBytes) {
    // Steps back over continuation bytes so that no character is split. If a three-byte character
    // fills bytes 199 to 201, the cut moves from 200 to 199 and drops it whole. Trimming again
    // removes white space the cut has exposed at the end.
    std::size_t cut = kMaxNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(result[cut]) & 0xC0) == 0x80) --cut;
    result.resize(cut);
    result = std::string(trimText(result));
  }
  return result.empty() ? std::string("script") : result;
}

std::string withExtension(std::string_view name, std::string_view extension) {
  if (endsWithIgnoringCase(name, extension)) return std::string(name);
  return std::string(name) + std::string(extension);
}

namespace {

// The stem and extension of the safe name. The extension is split off first and the rest made
// safe on its own, so that a title of dots or spaces gives "script.pdf", not a name that has lost
// its extension.
std::pair<std::string, std::string> safeNameParts(std::string_view fileName) {
  std::string stem, ext;
  const std::size_t rawDot = fileName.rfind('.');
  const std::size_t rawSep = fileName.find_last_of("/\\");
  std::string_view rawExt = rawDot == std::string_view::npos ? std::string_view() : fileName.substr(rawDot);
  // The text after the last dot counts as an extension only if it has 2 to 16 bytes with its dot,
  // no separator follows the dot, and safeFileName would leave it unchanged. Otherwise the whole
  // name is made safe first and then split: "a.b/c" becomes "a.b-c", with stem "a" and extension
  // ".b-c".
  const bool plainExtension = rawExt.size() >= 2 && rawExt.size() <= 16 &&
                              (rawSep == std::string_view::npos || rawSep < rawDot) &&
                              safeFileName(rawExt.substr(1)) == rawExt.substr(1);
  if (plainExtension) {
    stem = safeFileName(fileName.substr(0, rawDot));
    ext = std::string(rawExt);
  } else {
    const std::string safe = safeFileName(fileName);
    const std::size_t dot = safe.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    stem = hasExtension ? safe.substr(0, dot) : safe;
    ext = hasExtension ? safe.substr(dot) : std::string();
  }
  return {stem, ext};
}

}  // namespace

std::string safeExportName(std::string_view fileName) {
  const auto [stem, ext] = safeNameParts(fileName);
  return stem + ext;
}

common::Result<std::filesystem::path> saveNewFile(const std::filesystem::path& folder,
                                                  std::string_view fileName, std::string_view bytes) {
  using R = common::Result<std::filesystem::path>;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return R::failure(folder.string() + ": " + ec.message());

  const auto [stem, ext] = safeNameParts(fileName);
  auto temporary = writeTemporary(folder, bytes);
  if (!temporary) return R::failure(temporary.errorMessage());
  for (int n = 0; n < 10000; ++n) {
    auto target = folder / candidateName(stem, ext, n);
    // link() refuses an existing name, so a file that appeared meanwhile is never replaced.
    if (::link(temporary->c_str(), target.c_str()) == 0) {
      ::unlink(temporary->c_str());
      // Syncing the folder makes the new directory entry durable as well. This is best effort: the
      // file is already in place, so a failure here does not fail the save.
      int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
      }
      return target;
    }
    if (errno == EEXIST) continue;
    // File systems without hard links: create the name exclusively and write it in place.
    if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK) {
      int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) {
        // Another process can take the name between the failed link and this open; the next number
        // is then tried.
        if (errno == EEXIST) continue;
        break;
      }
      const bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
      ::close(fd);
      if (!ok) {
        ::unlink(target.c_str());
        break;
      }
      ::unlink(temporary->c_str());
      return target;
    }
    break;
  }
  // The message is built before the temporary file is removed, since unlink could overwrite errno.
  const std::string message = errnoStatus(folder.string()).errorMessage();
  ::unlink(temporary->c_str());
  return R::failure(message);
}

common::Result<std::filesystem::path> saveExportToDownloads(std::string_view fileName, std::string_view bytes) {
  return saveNewFile(common::downloadDirectory(), fileName, bytes);
}

}  // namespace penlore::interchange
