// The window-state file is read at every start: any bytes give a cache (maybe empty) and never a
// crash, and what is read writes back to text that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/desktop/window_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace penlore::host;
  const WindowStateCache cache =
      parseWindowState(std::string_view(reinterpret_cast<const char*>(data), size));
  if (parseWindowState(serializeWindowState(cache)) != cache) std::abort();
  for (const auto& [label, record] : cache) {
    (void)planRestore(record, {{0, 0, 1920, 1080}});
  }
  return 0;
}
