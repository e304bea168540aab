#pragma once
// The letter-case folding text search compares in: lower case per code point (simple
// mappings), where a character whose lower case would take another number of UTF-8 bytes is
// kept, so that a byte offset in the folded text is the same offset in the original.

#include <string>
#include <string_view>

namespace penlore::common {

std::string searchLowerCase(std::string_view text);

}  // namespace penlore::common
