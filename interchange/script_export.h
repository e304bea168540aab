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
  std::filesystem::path path;  // the file written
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

}  // namespace penlore::interchange
