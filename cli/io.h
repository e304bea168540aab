#pragma once
// Small input/output helpers shared by the commands.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace penlore::cli {

std::string readStandardInput();
inline constexpr std::uintmax_t kMaxInputFileBytes = 1ull << 30;

// Reads a regular file of at most kMaxInputFileBytes; on failure prints "penlore-cli: <path>: <reason>" and returns nothing.
std::optional<std::string> readInputFile(const std::filesystem::path& path);
// Writes to standard output exactly.
void writeStandardOutput(std::string_view bytes);
// Prints "penlore-cli: <message>" on standard error and returns the failure exit status.
int fail(std::string_view message);

}  // namespace penlore::cli
