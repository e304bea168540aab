// The cached user is read back from the per-machine storage file, which anything may have
// written: reading must never crash, and what it reads must survive its own round trip.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "account/user.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto user = penlore::account::userFromText(text);
  if (user) {
    auto again = penlore::account::userFromText(penlore::account::userToText(*user));
    if (!again || again->id != user->id) std::abort();
  }
  (void)penlore::account::parseIsoTime(text);
  return 0;
}
