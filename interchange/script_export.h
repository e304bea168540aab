#pragma once
// The export operations behind the toolbar's "More options" menu: each turns the stored document
// text (and the title page, when there is one) into a file in the download directory, named after
// the given file name with its extension.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "interchange/title_page.h"

namespace penlore::interchange {

struct ExportResult {
  bool success = false;
  bool saved = false;
  std::filesystem::path path;  // the file written (its name alone when held for a download)
  std::string bytes;           // the file's bytes, when they are held rather than written
  common::Error error;         // on failure
};

// `folder` defaults to common::downloadDirectory(); `fileName` to "script".
ExportResult exportFountain(std::string_view content, std::string_view fileName,
                            const TitlePage* titlePage,
                            const std::optional<std::filesystem::path>& folder = std::nullopt);
ExportResult exportFdx(std::string_view content, std::string_view fileName, const TitlePage* titlePage,
                       const std::optional<std::filesystem::path>& folder = std::nullopt);
ExportResult exportPdf(std::string_view content, std::string_view fileName, const TitlePage* titlePage,
                       const std::optional<std::filesystem::path>& folder = std::nullopt);

// Writes an export's bytes as a new file in `folder` (the downloads by default), named after
// `fileName` (default "script") with `extension`, never replacing an existing file.
ExportResult saveExport(const std::optional<std::filesystem::path>& folder, std::string_view fileName,
                        std::string_view extension, std::string_view bytes);
// Writes an export's bytes to the file the writer chose in a save dialog (which asked before
// replacing it), whole or not at all.
ExportResult saveExportAs(const std::filesystem::path& path, std::string_view bytes);

// The export file's name as it is offered and written: made safe, with its extension once.
std::string exportFileName(std::string_view fileName, std::string_view extension);

}  // namespace penlore::interchange
