// Backup files come from anywhere: reading one must refuse every malformed file with one of the
// reader's own error texts and never crash; whatever it accepts must hold only objects with ids.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "store/backup_format.h"

namespace {

bool isKnownError(const std::string& message) {
  using namespace penlore::store;
  const std::string suffix = " is not supported. Please update the app.";
  return message == kDecompressFailedError || message == kInvalidBackupFileError ||
         message == kInvalidBackupFormatError ||
         (message.rfind("Backup version ", 0) == 0 && message.size() > suffix.size() &&
          message.compare(message.size() - suffix.size(), suffix.size(), suffix) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input is either the file's bytes as they are or, with a leading 0x01, a JSON text that
  // is compressed first, so the checks after decompression are reached too.
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string file;
  if (!input.empty() && input[0] == '\x01') {
    file = penlore::store::encodeBackupText(input.substr(1));
  } else {
    file = std::string(input);
  }
  auto read = penlore::store::readBackup(file);
  if (!read) {
    if (!isKnownError(read.error().message)) std::abort();
    return 0;
  }
  for (const auto& [collection, records] : read.value().records) {
    for (const auto& record : records) {
      if (!record.is_object() || !record.contains("id") || !record["id"].is_string()) std::abort();
    }
  }
  return 0;
}
