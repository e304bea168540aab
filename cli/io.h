#pragma once
// Small input/output helpers shared by the commands.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace penlore::cli {

std::string readStandardInput();
inline constexpr std::uintmax_t kMaxInputFileBytes = 1ull << 30;

// Reads a regular file of at most kMaxInputFileBytes; on failure prints "penlore-cli: <path>: <reason>" and returns nothing.
std::optional<std::string> readInputFile(const std::filesystem::path& path);
// The arguments "FILE [--script-id ID]" of the commands that compute entities; the id defaults
// to "script". `noun` names the file in messages ("FILE", "DOC").
struct FileWithScriptId {
  std::string path;
  std::string scriptId = "script";
};
std::optional<FileWithScriptId> parseFileWithScriptId(const std::vector<std::string>& args,
                                                      std::string_view command,
                                                      std::string_view noun);

// Writes to standard output exactly and flushes it. Returns 0, or prints
// "penlore-cli: standard output: <reason>" and returns the failure exit status.
[[nodiscard]] int writeStandardOutput(std::string_view bytes);
// Writes a command's output file (see output_file.h); 0, or the error printed and 1.
[[nodiscard]] int writeOutput(const std::filesystem::path& path, std::string_view bytes);
// Flushes and closes standard output at exit; 0, or the error printed and 1.
int closeStandardOutput();
// Prints "penlore-cli: <message>" on standard error and returns the failure exit status.
int fail(std::string_view message);
// The same for a command line that is not understood (exit status 2).
int usageError(std::string_view message);

}  // namespace penlore::cli
