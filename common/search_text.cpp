/*
 * Folds text to lower case one code point at a time, ASCII by arithmetic and the rest through ICU,
 * writing as many bytes as it reads.
 */
#include "common/search_text.h"

#include <unicode/uchar.h>

#include "common/unicode_text.h"
#include "common/utf8.h"

namespace penlore::common {

namespace {

std::size_t encodedLength(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

}  // namespace

std::string searchLowerCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
      ++i;
      continue;
    }
    const std::size_t start = i;
    const char32_t c = nextCodePoint(text, i);
    const char32_t lower = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
    // U+0130 takes two bytes but its lower case i takes one, so it is kept. A malformed byte has
    // sequence length 0 and is copied raw.
    if (lower != c && utf8SequenceLength(text, start) == i - start && encodedLength(lower) == i - start) {
      appendUtf8(out, lower);
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

}  // namespace penlore::common
