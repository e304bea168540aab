// Imported screenplay text is outside input: the conversion must never crash, and what it
// writes must be stored content that reads back as the same document.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "editor/stored_form.h"
#include "editor/text_to_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  penlore::editor::Document doc = penlore::editor::textToDocumentTree(input);
  std::string written = penlore::editor::writeStoredDocument(doc);
  auto again = penlore::editor::readStoredDocument(written);
  if (!again) std::abort();
  if (penlore::editor::writeStoredDocument(*again) != written) std::abort();
  return 0;
}
