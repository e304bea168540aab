/*
 * Checks UTF-8 and converts whole strings and single offsets between UTF-8 bytes and UTF-16 units.
 * The walks over UTF-8 step by utf8SequenceLength, and those that convert or count take a
 * malformed byte as one unit, matching the single U+FFFD that utf8ToUtf16 writes for it. Lengths
 * and offsets agree with the converted text only while they all keep that rule.
 */
#include "common/utf8.h"

namespace penlore::common {

std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
  const std::size_t n = s.size();
  if (i >= n) return 0;
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) return 1;
  auto cont = [&](std::size_t k) { return k < n && (byte(k) & 0xC0) == 0x80; };
  // C0 and C1 are left out because they could only start overlong forms of ASCII. They and stray
  // continuation bytes (80 to BF) reach the final return 0.
  if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(i + 1) || !cont(i + 2)) return 0;
    unsigned char c1 = byte(i + 1);
    if (c == 0xE0 && c1 < 0xA0) return 0;   // overlong
    if (c == 0xED && c1 >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
    unsigned char c1 = byte(i + 1);
    // F0 followed by less than 90 would encode a value below U+10000, which is overlong; F4
    // followed by 90 or more would pass U+10FFFF.
    if (c == 0xF0 && c1 < 0x90) return 0;
    if (c == 0xF4 && c1 >= 0x90) return 0;
    return 4;
  }
  return 0;
}

bool isValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = utf8SequenceLength(text, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

namespace {

// Reads the continuation bytes unchecked, so len must be the non-zero result of utf8SequenceLength
// for the same index.
char32_t decodeAt(std::string_view s, std::size_t i, std::size_t len) {
  auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[k])); };
  switch (len) {
    case 1: return b(i);
    case 2: return ((b(i) & 0x1F) << 6) | (b(i + 1) & 0x3F);
    case 3: return ((b(i) & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
    default:
      return ((b(i) & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) |
             (b(i + 3) & 0x3F);
  }
}

}  // namespace

// Does not check cp: utf16ToUtf8 replaces lone surrogates before it calls this.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::u16string utf8ToUtf16(std::string_view s) {
  std::u16string out;
  // No sequence takes more UTF-16 units than it has bytes, so this is enough room.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = utf8SequenceLength(s, i);
    if (len == 0) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    char32_t cp = decodeAt(s, i, len);
    i += len;
    if (cp >= 0x10000) {
      // For U+1F3AC the rest is 0xF3AC: its top ten bits 0x3C give D83C and its low ten bits 0x3AC
      // give DFAC.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    appendUtf8(out, c);
  }
  return out;
}

std::size_t utf16Length(std::string_view s) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = utf8SequenceLength(s, i);
    if (len == 0) len = 1;
    units += len == 4 ? 2 : 1;
    i += len;
  }
  return units;
}

std::size_t utf8OffsetOfUtf16(std::string_view s, std::size_t target) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t len = utf8SequenceLength(s, i);
    if (len == 0) len = 1;
    std::size_t w = len == 4 ? 2 : 1;
    // Stops before a character that would pass the target. In "a🎬é" with target 2, one unit is
    // counted and the emoji would make three, so the result is byte 1.
    if (units + w > target) break;
    units += w;
    i += len;
  }
  return i;
}

std::size_t utf16OffsetOfUtf8(std::string_view s, std::size_t byteOffset) {
  std::size_t units = 0;
  std::size_t i = 0;
  // A byte offset inside a character counts that whole character: in "a🎬é", offset 3 gives 3
  // units, the same as offset 5.
  while (i < s.size() && i < byteOffset) {
    std::size_t len = utf8SequenceLength(s, i);
    if (len == 0) len = 1;
    units += len == 4 ? 2 : 1;
    i += len;
  }
  return units;
}

}  // namespace penlore::common
