#include "common/unicode_text.h"

#include "common/utf8.h"

namespace penlore::common {

char32_t nextCodePoint(std::string_view text, std::size_t& i) {
  std::size_t length = utf8SequenceLength(text, i);
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  char32_t cp;
  switch (length) {
    case 1:
      cp = byte(0);
      break;
    case 2:
      cp = ((byte(0) & 0x1Fu) << 6) | (byte(1) & 0x3Fu);
      break;
    case 3:
      cp = ((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
      break;
    case 4:
      cp = ((byte(0) & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) | ((byte(2) & 0x3Fu) << 6) |
           (byte(3) & 0x3Fu);
      break;
    default:
      cp = 0xFFFD;
      length = 1;
      break;
  }
  i += length;
  return cp;
}

bool isWhiteSpace(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

namespace {

// Start of the code point that ends just before `end`.
std::size_t previousStart(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  std::size_t limit = end >= 4 ? end - 4 : 0;
  while (start > limit && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  if (utf8SequenceLength(text, start) != end - start) return end - 1;
  return start;
}

}  // namespace

std::string_view trimTextStart(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t next = i;
    if (!isWhiteSpace(nextCodePoint(text, next))) break;
    i = next;
  }
  return text.substr(i);
}

std::string_view trimTextEnd(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = previousStart(text, end);
    std::size_t probe = start;
    if (!isWhiteSpace(nextCodePoint(text, probe)) || probe != end) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trimText(std::string_view text) { return trimTextEnd(trimTextStart(text)); }

namespace {

// Upper case of one code point; 0 when it upper-cases to more than one (handled by the caller).
char32_t upperOf(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 0x20 : c;
  if (c < 0x100) {
    if (c == 0xB5) return 0x39C;
    if (c == 0xFF) return 0x178;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    return c;
  }
  if (c < 0x180) {
    if (c == 0x131) return 'I';
    if (c == 0x17F) return 'S';
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return (c & 1) ? c - 1 : c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
    return c;
  }
  if (c < 0x250) {
    // Latin Extended-B: the regular pairs (Romanian ș and ț, pinyin ǎ, Livonian ȯ, ...).
    if ((c >= 0x1DE && c <= 0x1EF) || (c >= 0x1F8 && c <= 0x21F) || (c >= 0x222 && c <= 0x233))
      return (c & 1) ? c - 1 : c;
    if (c >= 0x1CD && c <= 0x1DC) return (c & 1) ? c : c - 1;
    return c;
  }
  if (c >= 0x370 && c < 0x400) {
    if (c == 0x3C2) return 0x3A3;
    if (c >= 0x3B1 && c <= 0x3CB) return c - 0x20;
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
    if (c == 0x3CC) return 0x38C;
    if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
    return c;
  }
  if (c >= 0x400 && c < 0x530) {
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    if (c == 0x4CF) return 0x4C0;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
      return (c & 1) ? c - 1 : c;
    if (c >= 0x4C1 && c <= 0x4CE) return (c & 1) ? c : c - 1;
    return c;
  }
  if ((c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF)) return (c & 1) ? c - 1 : c;
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;
  return c;
}

}  // namespace

std::string toUpperCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back((b >= 'a' && b <= 'z') ? static_cast<char>(b - 0x20) : static_cast<char>(b));
      ++i;
      continue;
    }
    std::size_t start = i;
    std::size_t length = utf8SequenceLength(text, i);
    if (length == 0) {
      out.push_back(text[i++]);
      continue;
    }
    char32_t c = nextCodePoint(text, i);
    if (c == 0xDF) {
      out += "SS";
      continue;
    }
    char32_t upper = upperOf(c);
    if (upper == c)
      out.append(text.substr(start, i - start));
    else
      appendUtf8(out, upper);
  }
  return out;
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace penlore::common
