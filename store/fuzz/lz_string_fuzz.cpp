// Compressed content comes from disk, backups and the server: decompression must refuse
// garbage without crashing, and whatever it accepts must survive a compress/decompress trip.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "store/lz_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string units;
  for (size_t i = 0; i + 1 < size; i += 2)
    units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  auto plain = penlore::store::decompressFromUTF16(units, 1 << 20);
  if (!plain) return 0;
  auto again = penlore::store::decompressFromUTF16(penlore::store::compressToUTF16(*plain));
  if (!again || *again != *plain) std::abort();
  return 0;
}
