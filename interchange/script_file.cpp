/*
 * Turns screenplay files into an editor document and back, choosing the converter by the path's
 * extension. Reading refuses a PDF or an unknown extension before it touches the disk, then passes
 * the file to the importer of its format; only a Fountain file can fill in the title page.
 * Rendering has one overload for stored text and one for a parsed document, and both return the
 * bytes without writing a file.
 */
#include "interchange/script_file.h"

#include "common/key_value_store.h"
#include "editor/stored_form.h"
#include "interchange/fdx_reader.h"
#include "interchange/fdx_writer.h"
#include "interchange/fountain_import.h"
#include "interchange/fountain_writer.h"
#include "interchange/pdf_writer.h"
#include "interchange/text_utils.h"

namespace penlore::interchange {

std::optional<ScriptFormat> scriptFormatOf(const std::filesystem::path& path) {
  const std::string ext = asciiLower(path.extension().string());
  if (ext == ".fountain") return ScriptFormat::Fountain;
  if (ext == ".fdx") return ScriptFormat::Fdx;
  if (ext == ".json") return ScriptFormat::Json;
  if (ext == ".pdf") return ScriptFormat::Pdf;
  return std::nullopt;
}

common::Result<ScriptFile> readScriptFile(const std::filesystem::path& path) {
  using R = common::Result<ScriptFile>;
  auto format = scriptFormatOf(path);
  if (!format || *format == ScriptFormat::Pdf)
    return R::failure("Cannot read " + path.filename().string() + ": use a .fountain, .fdx or .json file");
  ScriptFile file;
  if (*format == ScriptFormat::Fdx) {
    // The importer takes the path and reads the file itself; it hands back stored document text,
    // which has to be parsed again to give a document.
    ImportResult imported = importFdxFile(path);
    if (!imported.success) return R(imported.error);
    auto doc = editor::readStoredDocument(imported.content);
    if (!doc) return R::failure("Failed to parse FDX file");
    file.document = std::move(doc).value();
    return file;
  }
  // With an error code the check returns false instead of throwing, so a missing path or a
  // directory ends as an ordinary failure.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return R::failure("Failed to read file");
  auto text = common::readFile(path);
  if (!text) return R::failure("Failed to read file");
  if (*format == ScriptFormat::Fountain) {
    FountainScript script = readFountainScript(*text);
    file.document = std::move(script.document);
    file.titlePage = std::move(script.titlePage);
    return file;
  }
  auto doc = editor::readStoredDocument(*text);
  if (!doc) return R::failure("Invalid stored document: " + doc.errorMessage());
  file.document = std::move(doc).value();
  return file;
}

common::Result<std::string> renderScriptFile(ScriptFormat format, const std::string& content,
                                             const TitlePage* titlePage) {
  switch (format) {
    case ScriptFormat::Fountain: return fountainTextOfContent(content, titlePage);
    case ScriptFormat::Fdx: return fdxTextOfContent(content, titlePage);
    case ScriptFormat::Pdf: return pdfOfContent(content, titlePage);
    // Stored text is already the JSON format, so it goes out as it came, unparsed and without the
    // title page.
    case ScriptFormat::Json: break;
  }
  return content;
}

common::Result<std::string> renderScriptFile(ScriptFormat format, const editor::Document& document,
                                             const TitlePage* titlePage) {
  switch (format) {
    case ScriptFormat::Fountain: return documentToFountain(document, titlePage);
    case ScriptFormat::Fdx: return documentToFdx(&document, titlePage);
    case ScriptFormat::Pdf: return renderScreenplayPdf(document, titlePage);
    case ScriptFormat::Json: break;
  }
  // JSON holds the document alone; the title page is not used.
  return editor::writeStoredDocument(document);
}

}  // namespace penlore::interchange
