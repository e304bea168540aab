// Extraction reads stored content that may come from disk, backups or the server: it must never
// crash, and every scene it reports must be numbered in order with ids of the record form.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/log.h"
#include "editor/entity_calculator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static penlore::common::LogCapture quiet;
  quiet.clear();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto lists = penlore::editor::calculateEntities(input, "script-fuzz");
  for (std::size_t i = 0; i < lists.scenes.size(); ++i) {
    if (lists.scenes[i].number != static_cast<std::int64_t>(i + 1)) std::abort();
    if (lists.scenes[i].id.rfind("scene-", 0) != 0) std::abort();
  }
  std::vector<penlore::editor::NoteRef> notes = {{"n1", "c1"}, {"n2", "c2"}};
  (void)penlore::editor::computeSceneNotesMap(input, notes, lists.scenes);
  return 0;
}
