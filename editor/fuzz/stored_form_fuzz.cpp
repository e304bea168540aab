// Stored documents come from disk, backups and the server: the reader must never crash, and
// whatever it accepts must write back to a form that reads again as the same document.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "editor/stored_form.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto doc = penlore::editor::readStoredDocument(input);
  if (!doc) return 0;
  std::string written = penlore::editor::writeStoredDocument(*doc);
  auto again = penlore::editor::readStoredDocument(written);
  if (!again || !(*again == *doc)) std::abort();
  if (penlore::editor::writeStoredDocument(*again) != written) std::abort();
  return 0;
}
