#pragma once
// Small input/output helpers shared by the commands.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace penlore::cli {

std::string readStandardInput();
// Reads a file; on failure prints "penlore-cli: <path>: <reason>" and returns nothing.
std::optional<std::string> readInputFile(const std::filesystem::path& path);
// Writes to standard output exactly.
void writeStandardOutput(std::string_view bytes);
// Prints "penlore-cli: <message>" on standard error and returns the failure exit status.
int fail(std::string_view message);

}  // namespace penlore::cli
