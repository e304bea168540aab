#pragma once
// JSON helpers over nlohmann::json (only its forward declarations are included here).
// Outside input is parsed with a nesting limit and never throws out of these functions.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"

namespace penlore::common {

using Json = nlohmann::json;

inline constexpr std::size_t kDefaultJsonDepthLimit = 256;

// Whether no array or object in the JSON text nests deeper than maxDepth (brackets inside
// strings do not count); a cheap check before handing outside text to a parser.
bool nestingWithin(std::string_view text, std::size_t maxDepth);

// Parses text; fails (without throwing) on syntax errors, invalid UTF-8 or nesting deeper
// than maxDepth.
Result<Json> parseJson(std::string_view text, std::size_t maxDepth = kDefaultJsonDepthLimit);

// Compact text, as JavaScript's JSON.stringify writes it (no spaces, UTF-8 kept as is);
// invalid UTF-8 in strings is replaced by U+FFFD instead of failing.
std::string dumpJson(const Json& value);

// Appends a JSON string literal (with quotes) for UTF-8 text, escaped as JSON.stringify does:
// \" \\ \b \f \n \r \t, other control characters as \u00XX with lower-case hex digits.
// Invalid UTF-8 sequences are written as U+FFFD.
void appendJsonString(std::string& out, std::string_view utf8);

}  // namespace penlore::common
