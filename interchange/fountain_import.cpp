/*
 * Turns Fountain text into either a stored document or a document tree. importFountainFile reads
 * the file and passes its text to importFountainText; readFountainScript splits off the title page
 * first and keeps it as a separate record.
 */
#include "interchange/fountain_import.h"

#include <exception>

#include "common/key_value_store.h"
#include "common/log.h"
#include "editor/text_to_document.h"

namespace penlore::interchange {

ImportResult importFountainText(std::string_view text) {
  ImportResult result;
  // A standard exception from the conversion becomes a failed result carrying its message.
  // readFountainScript has no such catch, so there an exception reaches the caller.
  try {
    result.content = editor::textToDocument(text);
    result.success = true;
    common::logInfo("[ScriptImport] Successfully imported Fountain script");
  } catch (const std::exception& e) {
    result.error = common::Error{e.what(), {}};
    common::logError(std::string("[ScriptImport] Error importing Fountain script: ") + e.what());
  }
  return result;
}

ImportResult importFountainFile(const std::filesystem::path& path) {
  // Only a regular file is read: a device or a pipe could block or never end.
  std::error_code ec;
  // With the error code argument a missing path gives false instead of throwing, so it ends in the
  // same "Failed to read file" result.
  const bool regular = std::filesystem::is_regular_file(path, ec);
  auto text = regular ? common::readFile(path) : common::Result<std::string>::failure("not a regular file");
  if (!text) {
    ImportResult result;
    result.error = common::Error{"Failed to read file", {}};
    common::logError("[ScriptImport] Error importing Fountain script: Failed to read file");
    return result;
  }
  return importFountainText(*text);
}

FountainScript readFountainScript(std::string_view text) {
  FountainScript script;
  FountainTitlePage title = readFountainTitlePage(text);
  script.titlePage = std::move(title.page);
  // Moving the page out leaves bodyOffset intact, so it can still be used here.
  script.document = editor::textToDocumentTree(text.substr(title.bodyOffset));
  return script;
}

}  // namespace penlore::interchange
