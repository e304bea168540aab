#include "interchange/text_utils.h"

#include "common/utf8.h"

namespace penlore::interchange {

namespace {

bool isAsciiSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Decodes the well-formed code point at i; returns its length (0 when malformed).
std::size_t decodeAt(std::string_view text, std::size_t i, char32_t& cp) {
  std::size_t n = common::utf8SequenceLength(text, i);
  if (n == 0) return 0;
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  switch (n) {
    case 1: cp = b(0); break;
    case 2: cp = (char32_t(b(0) & 0x1F) << 6) | (b(1) & 0x3F); break;
    case 3: cp = (char32_t(b(0) & 0x0F) << 12) | (char32_t(b(1) & 0x3F) << 6) | (b(2) & 0x3F); break;
    default:
      cp = (char32_t(b(0) & 0x07) << 18) | (char32_t(b(1) & 0x3F) << 12) |
           (char32_t(b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
  return n;
}

bool isUnicodeSpace(char32_t cp) {
  return cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
         cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

}  // namespace

std::size_t whiteSpaceLengthAt(std::string_view text, std::size_t i) {
  if (i >= text.size()) return 0;
  unsigned char c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) return isAsciiSpace(c) ? 1 : 0;
  char32_t cp = 0;
  std::size_t n = decodeAt(text, i, cp);
  return n && isUnicodeSpace(cp) ? n : 0;
}

std::size_t whiteSpaceLengthBefore(std::string_view text, std::size_t end) {
  if (end == 0) return 0;
  if (isAsciiSpace(static_cast<unsigned char>(text[end - 1]))) return 1;
  // Non-ASCII spaces are two or three bytes long.
  for (std::size_t n = 2; n <= 3 && n <= end; ++n)
    if (whiteSpaceLengthAt(text, end - n) == n) return n;
  return 0;
}

bool isBlank(std::string_view text) { return trimText(text).empty(); }

std::string_view trimText(std::string_view text) {
  std::size_t n;
  while ((n = whiteSpaceLengthAt(text, 0)) > 0) text.remove_prefix(n);
  while ((n = whiteSpaceLengthBefore(text, text.size())) > 0) text.remove_suffix(n);
  return text;
}

std::vector<std::string_view> splitWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0, start = 0;
  bool inWord = false;
  while (i < text.size()) {
    std::size_t n = whiteSpaceLengthAt(text, i);
    if (n) {
      if (inWord) words.push_back(text.substr(start, i - start));
      inWord = false;
      i += n;
    } else {
      if (!inWord) start = i;
      inWord = true;
      ++i;
    }
  }
  if (inWord) words.push_back(text.substr(start));
  return words;
}

std::size_t countWords(std::string_view text) {
  std::size_t count = 0;
  bool inWord = false;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = whiteSpaceLengthAt(text, i);
    if (n) {
      inWord = false;
      i += n;
    } else {
      if (!inWord) ++count;
      inWord = true;
      ++i;
    }
  }
  return count;
}

std::size_t textLength(std::string_view utf8) { return common::utf16Length(utf8); }

std::string_view prefixOfLength(std::string_view utf8, std::size_t length) {
  return utf8.substr(0, common::utf8OffsetOfUtf16(utf8, length));
}

std::string asciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  if (suffix.size() > text.size()) return false;
  return asciiLower(text.substr(text.size() - suffix.size())) == asciiLower(suffix);
}

}  // namespace penlore::interchange
