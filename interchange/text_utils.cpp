/*
 * Splits, counts, measures and re-cases UTF-8 text. Words are the runs between white space, while
 * lengths are in UTF-16 units. Case changes touch ASCII letters only and leave other bytes as they
 * are.
 */
#include "interchange/text_utils.h"

#include "common/utf8.h"

namespace penlore::interchange {

bool isBlank(std::string_view text) { return trimText(text).empty(); }

std::vector<std::string_view> splitWords(std::string_view text) {
  // The pieces are views into text, so they are valid only as long as its buffer.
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
      // A word is counted where it starts, so one that runs to the end needs no closing step as in
      // splitWords.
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
  // Without this check the subtraction below would wrap around for a suffix longer than the text.
  if (suffix.size() > text.size()) return false;
  return asciiLower(text.substr(text.size() - suffix.size())) == asciiLower(suffix);
}

}  // namespace penlore::interchange
