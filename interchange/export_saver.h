#pragma once
// Writes an export into a folder (the user's download directory by default) under a name derived
// from the script's title. The title becomes a safe file name (no path separators, no leading
// dots, no control characters, never empty), and an existing file is never overwritten: the next
// free name "Title (1).pdf", "Title (2).pdf", ... is taken instead.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace penlore::interchange {

// A name that stays a single entry of one folder; "script" when nothing usable is left.
std::string safeFileName(std::string_view name);

// The name with the extension (".pdf") appended unless it already ends with it (in any case).
std::string withExtension(std::string_view name, std::string_view extension);

// The name saveNewFile gives `fileName` before looking for a free one: its extension kept, the
// rest made safe.
std::string safeExportName(std::string_view fileName);

// Writes bytes to folder/fileName (made safe), or to the next free "stem (n).ext"; the file
// appears complete or not at all. Returns the path written.
common::Result<std::filesystem::path> saveNewFile(const std::filesystem::path& folder,
                                                  std::string_view fileName, std::string_view bytes);

// The same in common::downloadDirectory().
common::Result<std::filesystem::path> saveExportToDownloads(std::string_view fileName,
                                                            std::string_view bytes);

}  // namespace penlore::interchange
