// Any bytes given to the FDX reader end in paragraphs or an FDX error, never a crash; the stored
// document made of the paragraphs always reads back.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/log.h"
#include "editor/stored_form.h"
#include "interchange/fdx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static penlore::common::LogCapture quiet;  // the reader's warnings are expected here
  quiet.clear();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto result = penlore::interchange::readFdxParagraphs(bytes);
  if (result.ok) {
    if (result.paragraphs.empty()) std::abort();
    auto doc = penlore::editor::readStoredDocument(
        penlore::interchange::storedDocumentOfFdxParagraphs(result.paragraphs));
    if (!doc.ok() || doc->size() != result.paragraphs.size()) std::abort();
  } else if (result.error.message.empty()) {
    std::abort();
  }
  return 0;
}
