/*
 * Picks between the Fountain and FDX importers by mode. The name check is a separate step: the two
 * import functions here do not call importFileTypeError themselves.
 */
#include "interchange/import_mode.h"

#include "interchange/fdx_reader.h"
#include "interchange/fountain_import.h"
#include "interchange/text_utils.h"

namespace penlore::interchange {

// The match is exact, so "FDX" gives nothing and the caller decides what to fall back on.
std::optional<ImportMode> importModeFromName(std::string_view name) {
  if (name == "fountain") return ImportMode::Fountain;
  if (name == "fdx") return ImportMode::Fdx;
  return std::nullopt;
}

// An empty optional means the name is accepted.
std::optional<std::string> importFileTypeError(ImportMode mode, std::string_view fileName) {
  if (mode == ImportMode::Fountain) {
    if (endsWithIgnoringCase(fileName, ".fountain")) return std::nullopt;
    return std::string("Invalid file type. Please select a .fountain file.");
  }
  if (endsWithIgnoringCase(fileName, ".fdx")) return std::nullopt;
  return std::string("Invalid file type. Please select a .fdx file.");
}

ImportResult importScriptFile(ImportMode mode, const std::filesystem::path& path) {
  return mode == ImportMode::Fountain ? importFountainFile(path) : importFdxFile(path);
}

// Only the FDX import receives the file name; for Fountain it is ignored.
ImportResult importScriptText(ImportMode mode, std::string_view fileName, std::string_view text) {
  return mode == ImportMode::Fountain ? importFountainText(text) : importFdx(fileName, text);
}

}  // namespace penlore::interchange
