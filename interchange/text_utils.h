#pragma once
// Small text helpers shared by the readers and writers of this folder. Lengths are counted as the
// rest of the program counts characters: in UTF-16 code units.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/unicode_text.h"

namespace penlore::interchange {

using common::trimText;
using common::whiteSpaceLengthAt;
using common::whiteSpaceLengthBefore;
bool isBlank(std::string_view text);

// The pieces of text between runs of white space (no empty pieces).
std::vector<std::string_view> splitWords(std::string_view text);
std::size_t countWords(std::string_view text);

std::size_t textLength(std::string_view utf8);  // UTF-16 code units
// The first `length` UTF-16 units, never cutting a character in two.
std::string_view prefixOfLength(std::string_view utf8, std::size_t length);

std::string asciiUpper(std::string_view text);
std::string asciiLower(std::string_view text);
bool endsWithIgnoringCase(std::string_view text, std::string_view suffix);

using common::splitLines;

}  // namespace penlore::interchange
