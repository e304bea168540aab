/*
 * Each export has its writer produce the whole text or PDF in memory, and only then saves it, so a
 * failed rendering creates no file. Failures of either step end up in the same ExportResult, which
 * also decides what is logged. Saving comes in two kinds: saveExport makes a new file under a
 * derived name, while saveExportAs writes to exactly the path it is given.
 */
#include "interchange/script_export.h"

#include "common/key_value_store.h"
#include "common/log.h"
#include "common/paths.h"
#include "interchange/export_saver.h"
#include "interchange/fdx_writer.h"
#include "interchange/fountain_writer.h"
#include "interchange/pdf_writer.h"

namespace penlore::interchange {

// An empty name with ".pdf" is saved as "script.pdf". The result takes its path from saveNewFile,
// which settles where the bytes went, and `bytes` stays empty because they were written rather
// than held.
ExportResult saveExport(const std::optional<std::filesystem::path>& folder, std::string_view fileName,
                        std::string_view extension, std::string_view bytes) {
  ExportResult result;
  const std::string name = withExtension(fileName.empty() ? std::string_view("script") : fileName, extension);
  auto written = saveNewFile(folder ? *folder : common::downloadDirectory(), name, bytes);
  if (!written) {
    result.error = written.error();
    return result;
  }
  result.success = true;
  result.saved = true;
  result.path = *written;
  return result;
}

// The path is used as it stands, with no default name and no extension added. Mode 0644 lets the
// owner write and everyone else read.
ExportResult saveExportAs(const std::filesystem::path& path, std::string_view bytes) {
  ExportResult result;
  auto written = common::writeFileAtomically(path, bytes, 0644);
  if (!written.ok()) {
    result.error = common::Error{written.errorMessage()};
    return result;
  }
  result.success = true;
  result.saved = true;
  result.path = path;
  return result;
}

// The extension goes on before the name is made safe, so safeExportName sees the full name.
std::string exportFileName(std::string_view fileName, std::string_view extension) {
  const std::string name = withExtension(fileName.empty() ? std::string_view("script") : fileName, extension);
  return safeExportName(name);
}

namespace {

ExportResult save(const std::optional<std::filesystem::path>& folder, std::string_view fileName,
                  std::string_view extension, std::string_view bytes) {
  return saveExport(folder, fileName, extension, bytes);
}

// Success and saved keep their false defaults, and path stays empty.
ExportResult failed(common::Error error) {
  ExportResult result;
  result.error = std::move(error);
  return result;
}

}  // namespace

ExportResult exportFountain(std::string_view content, std::string_view fileName, const TitlePage* titlePage,
                            const std::optional<std::filesystem::path>& folder) {
  auto text = fountainTextOfContent(content, titlePage);
  ExportResult result = text ? save(folder, fileName, ".fountain", *text) : failed(text.error());
  if (result.success)
    common::logInfo("[ScriptExport] Successfully exported Fountain file: " + std::string(fileName));
  else
    common::logError("[ScriptExport] Error exporting Fountain file: " + result.error.message);
  return result;
}

ExportResult exportFdx(std::string_view content, std::string_view fileName, const TitlePage* titlePage,
                       const std::optional<std::filesystem::path>& folder) {
  // Unlike the other two exports, this one logs failures only.
  auto text = fdxTextOfContent(content, titlePage);
  ExportResult result = text ? save(folder, fileName, ".fdx", *text) : failed(text.error());
  if (!result.success) common::logError("Export error: " + result.error.message);
  return result;
}

ExportResult exportPdf(std::string_view content, std::string_view fileName, const TitlePage* titlePage,
                       const std::optional<std::filesystem::path>& folder) {
  // Without a progress callback the drawing runs to its end on the calling thread; PdfExportJob
  // exists to keep that off the interface thread.
  auto pdf = pdfOfContent(content, titlePage);
  ExportResult result = pdf ? save(folder, fileName, ".pdf", *pdf) : failed(pdf.error());
  // The name logged is that of the file written, which can differ from the `fileName` passed in.
  if (result.success)
    common::logInfo("[ScriptExport] Successfully exported PDF file: " + result.path.filename().string());
  else
    common::logError("[ScriptExport] Error exporting PDF file: " + result.error.message);
  return result;
}

}  // namespace penlore::interchange
