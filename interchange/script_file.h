#pragma once
// Screenplay files by extension, for conversions: ".fountain" (with its own title page),
// ".fdx", ".json" (a stored document) and, as output only, ".pdf".

#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"
#include "editor/document.h"
#include "interchange/title_page.h"

namespace penlore::interchange {

enum class ScriptFormat { Fountain, Fdx, Json, Pdf };

// By the extension, in any case; nothing for another extension.
std::optional<ScriptFormat> scriptFormatOf(const std::filesystem::path& path);

struct ScriptFile {
  editor::Document document;
  std::optional<TitlePage> titlePage;  // a Fountain file's own title page
};

// Reads a ".fountain", ".fdx" or ".json" file; errors carry the import's message.
common::Result<ScriptFile> readScriptFile(const std::filesystem::path& path);

// The bytes of a file of the given format.
common::Result<std::string> renderScriptFile(ScriptFormat format, const editor::Document& document,
                                             const TitlePage* titlePage);
// The same for stored document text, read as the exports read it.
common::Result<std::string> renderScriptFile(ScriptFormat format, const std::string& content,
                                             const TitlePage* titlePage);

}  // namespace penlore::interchange
