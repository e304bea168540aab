#pragma once
// Where a command's output file goes. A regular file (also one reached through a symbolic link)
// or a new name is written through a temporary file in the same folder, synchronised and
// renamed over it, so it holds the old bytes or the new ones, never a part, and keeps its mode.
// A character device or a pipe (/dev/null, /dev/stdout) is written in place and never replaced.
// Anything else (a folder, a socket, a block device) is refused.

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace penlore::cli {

common::Status writeOutputFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace penlore::cli
