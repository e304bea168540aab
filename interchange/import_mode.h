#pragma once
// Which import the next chosen file is for, the check of the chosen file's name, and running the
// import of that mode.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "interchange/import_result.h"

namespace penlore::interchange {

enum class ImportMode { Fountain, Fdx };  // "fountain" is the default

std::optional<ImportMode> importModeFromName(std::string_view name);  // "fountain", "fdx"

// The message shown when the chosen file's name does not end in the mode's extension (in any
// case); nothing when it does.
std::optional<std::string> importFileTypeError(ImportMode mode, std::string_view fileName);

// Runs the import of the mode on a file.
ImportResult importScriptFile(ImportMode mode, const std::filesystem::path& path);
// The same on a file's text as the file chooser read it (`fileName` is the chosen file's name).
ImportResult importScriptText(ImportMode mode, std::string_view fileName, std::string_view text);

}  // namespace penlore::interchange
