// Journal files are read back after kills and power cuts: a torn or damaged entry must end the
// reading quietly, and whatever is read must replay onto a document without crashing.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/edit_journal_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto entries = penlore::store::readJournal(bytes);
  // Reading a prefix never yields more than reading the whole.
  if (penlore::store::readJournal(bytes.substr(0, size / 2)).size() > entries.size()) std::abort();
  (void)penlore::store::replayJournal(entries, "");
  return 0;
}
