#pragma once
// UTF-8 and UTF-16 helpers. Offsets the front end sends are UTF-16 code units (JavaScript string
// indices); sizes are UTF-8 bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace penlore::common {

// Length of the well-formed UTF-8 sequence starting at text[i], or 0 when it is malformed
// (overlong forms, surrogates and code points above U+10FFFF are malformed).
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

bool isValidUtf8(std::string_view text);

// Converts, replacing malformed input by U+FFFD. Lone surrogates in UTF-16 become U+FFFD.
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

// Number of UTF-16 code units the UTF-8 text would take.
std::size_t utf16Length(std::string_view utf8);

// Byte offset in utf8 of the given UTF-16 offset (clamped to the end; an offset inside a
// surrogate pair maps to the start of its character).
std::size_t utf8OffsetOfUtf16(std::string_view utf8, std::size_t utf16Offset);
// UTF-16 offset of the given byte offset.
std::size_t utf16OffsetOfUtf8(std::string_view utf8, std::size_t byteOffset);

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace penlore::common
