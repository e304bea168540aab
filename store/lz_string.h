#pragma once
// LZ-String in its UTF-16 form: an LZW variant whose output packs 15 bits into each UTF-16 code
// unit (value + 32) and ends with one space. The output is code unit for code unit what the
// widely used JavaScript library produces, so content compressed by either can be read by the
// other. Input is taken as UTF-16 code units, surrogate pairs as two units, like JavaScript
// strings.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace penlore::store {

std::u16string compressToUTF16(std::u16string_view input);

// The decompressed text, or nothing when the input is empty or not a valid compressed stream.
// A stream that encodes the empty text gives an empty string. A stream that would expand beyond
// maxLength code units (a few bytes can describe a huge repetitive text) is refused as well.
inline constexpr std::size_t kMaxDecompressedLength = std::size_t{1} << 26;  // 64 Mi units
std::optional<std::u16string> decompressFromUTF16(std::u16string_view compressed,
                                                  std::size_t maxLength = kMaxDecompressedLength);

}  // namespace penlore::store
