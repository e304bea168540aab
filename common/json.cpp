#include "common/json.h"

#include <nlohmann/json.hpp>

#include "common/utf8.h"

namespace penlore::common {

// Counts open brackets outside strings, so ["[["] has depth 1. It does not validate: mismatched or
// surplus closing brackets are left for the parser to reject.
bool nestingWithin(std::string_view text, std::size_t maxDepth) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so that \" does not end the string.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    }
  }
  return true;
}

Result<Json> parseJson(std::string_view text, std::size_t maxDepth) {
  // Checked first because later work on a parsed value, such as dump, recurses once per level.
  if (!nestingWithin(text, maxDepth)) {
    return Result<Json>::failure("JSON nesting deeper than " + std::to_string(maxDepth));
  }
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const std::exception& e) {
    return Result<Json>::failure(e.what());
  }
}

std::string dumpJson(const Json& value) {
  // An indent of -1 means one compact line. With the default error handler, dump would throw on
  // invalid UTF-8.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void appendJsonString(std::string& out, std::string_view utf8) {
  static const char* hex = "0123456789abcdef";
  out.push_back('"');
  std::size_t i = 0;
  const std::size_t n = utf8.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0x20 && c < 0x80) {
      // Copy the longest run of plain ASCII at once.
      std::size_t start = i;
      while (i < n) {
        unsigned char d = static_cast<unsigned char>(utf8[i]);
        if (d < 0x20 || d >= 0x80 || d == '"' || d == '\\') break;
        ++i;
      }
      // An empty run means that c itself is a quote or a backslash. For a"b the run "a" is copied,
      // the next pass stops at once and writes \", and a third pass copies "b".
      if (i > start) {
        out.append(utf8.data() + start, i - start);
        continue;
      }
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    if (c < 0x20) {
      switch (c) {
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          out += "\\u00";
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 0xF]);
      }
      ++i;
      continue;
    }
    std::size_t len = utf8SequenceLength(utf8, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      // Steps over one byte only, so a valid sequence starting right after the bad byte is still
      // found.
      ++i;
    } else {
      out.append(utf8.data() + i, len);
      i += len;
    }
  }
  out.push_back('"');
}

}  // namespace penlore::common
