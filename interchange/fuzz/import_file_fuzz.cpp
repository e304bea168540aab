// Any bytes chosen for an import go through the checks and the reader of each mode as the bridge
// method does: a refused file names its reason; an accepted one ends in a stored document that
// reads back and holds no NUL or control byte, or in an error with a message. Never a crash.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/log.h"
#include "editor/stored_form.h"
#include "interchange/import_check.h"
#include "interchange/import_mode.h"

namespace {

bool isControl(unsigned char c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7F;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static penlore::common::LogCapture quiet;  // the readers' warnings are expected here
  quiet.clear();
  using namespace penlore;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto refused = interchange::refuseImportBytes(bytes)) {
    if (refused->key.empty() || refused->message.empty()) std::abort();
    return 0;
  }
  for (auto mode : {interchange::ImportMode::Fountain, interchange::ImportMode::Fdx}) {
    auto imported = interchange::importScriptText(
        mode, mode == interchange::ImportMode::Fdx ? "a.fdx" : "a.fountain", bytes);
    if (!imported.success) {
      if (imported.error.message.empty()) std::abort();
      continue;
    }
    auto doc = editor::readStoredDocument(imported.content);
    if (!doc.ok()) std::abort();
    for (const auto& block : doc->blocks()) {
      for (const auto& run : block->children) {
        for (unsigned char c : run.text) {
          if (isControl(c)) std::abort();
        }
      }
    }
  }
  return 0;
}
