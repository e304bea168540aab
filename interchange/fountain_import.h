#pragma once
// Fountain files in: the whole text becomes the stored document (title-page lines included, as
// textToDocument reads them), or, for conversions, the title page is taken apart first.

#include <filesystem>
#include <string>
#include <string_view>

#include "editor/document.h"
#include "interchange/import_result.h"
#include "interchange/title_page.h"

namespace penlore::interchange {

// Reads the file as UTF-8 text and converts it; "Failed to read file" when it cannot be read.
ImportResult importFountainFile(const std::filesystem::path& path);
ImportResult importFountainText(std::string_view text);

struct FountainScript {
  editor::Document document;
  std::optional<TitlePage> titlePage;  // the title page that opened the text, if any
};

// A Fountain text whose opening title page is read into the record and left out of the document.
FountainScript readFountainScript(std::string_view text);

}  // namespace penlore::interchange
