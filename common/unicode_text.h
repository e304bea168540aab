#pragma once
// Text rules as the interface's scripting language applies them, so that the core and the page
// agree on every name: white space as its trim() sees it, and upper-casing as its toUpperCase()
// does (Unicode's full, locale-independent mappings). Text is UTF-8; malformed bytes pass through
// unchanged. The one implementation of both for the whole program.

#include <string>
#include <string_view>
#include <vector>

namespace penlore::common {

// White space and line terminators (tab, line feed, space, no-break space, the Unicode space
// separators, the byte-order mark, ...).
bool isWhiteSpace(char32_t codePoint);

// Byte length of the well-formed white-space character starting at text[i], or ending at
// text[end - 1]; 0 when there is none.
std::size_t whiteSpaceLengthAt(std::string_view text, std::size_t i);
std::size_t whiteSpaceLengthBefore(std::string_view text, std::size_t end);

// The text without leading and trailing white space.
std::string_view trimText(std::string_view text);
std::string_view trimTextStart(std::string_view text);
std::string_view trimTextEnd(std::string_view text);

// Upper-case form (ß becomes SS, final sigma becomes Σ).
std::string toUpperCase(std::string_view text);

// The pieces between "\n" characters (a text without one is a single piece).
std::vector<std::string_view> splitLines(std::string_view text);

// Decodes the code point at text[i] and moves i past it; a malformed byte decodes as U+FFFD and
// moves one byte.
char32_t nextCodePoint(std::string_view text, std::size_t& i);

}  // namespace penlore::common
