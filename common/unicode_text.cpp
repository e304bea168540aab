/*
 * Decodes, classifies, trims, upper-cases and splits UTF-8 text passed as string views. Decoding
 * and the white-space tests rest on utf8SequenceLength, which gives 0 for a malformed byte, so
 * such a byte is not taken for white space and does not reach the case mapping. Trimming and
 * splitting return views into the caller's buffer, which must outlive them; upper-casing builds a
 * new string. The only state kept between calls is one ICU case map per thread.
 */
#include "common/unicode_text.h"

#include "common/utf8.h"

#include <glib.h>
#include <unicode/ucasemap.h>

#include <algorithm>
#include <memory>

namespace penlore::common {

// The index must be below text.size(): at the end the length is 0 too, which yields U+FFFD and
// moves i one past the end.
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
      // The bytes E2 82 AC give 0x2000 | 0x80 | 0x2C = U+20AC.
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
  // The space separators (Zs) and the line terminators and controls that trim() removes.
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x2028: case 0x2029: case 0xFEFF:
      return true;
    default:
      return c < 0x110000 && g_unichar_type(c) == G_UNICODE_SPACE_SEPARATOR;
  }
}

std::size_t whiteSpaceLengthAt(std::string_view text, std::size_t i) {
  if (i >= text.size() || utf8SequenceLength(text, i) == 0) return 0;
  std::size_t next = i;
  return isWhiteSpace(nextCodePoint(text, next)) ? next - i : 0;
}

std::size_t whiteSpaceLengthBefore(std::string_view text, std::size_t end) {
  // Shortest length first, and the character found must be exactly n bytes long, so it ends at
  // end. For E3 80 80 (U+3000), the starts at n = 1 and n = 2 are continuation bytes and give 0; n
  // = 3 matches.
  end = std::min(end, text.size());
  // A white-space character is one to three bytes long.
  for (std::size_t n = 1; n <= 3 && n <= end; ++n)
    if (whiteSpaceLengthAt(text, end - n) == n) return n;
  return 0;
}

std::string_view trimTextStart(std::string_view text) {
  std::size_t n;
  while ((n = whiteSpaceLengthAt(text, 0)) > 0) text.remove_prefix(n);
  return text;
}

std::string_view trimTextEnd(std::string_view text) {
  std::size_t n;
  while ((n = whiteSpaceLengthBefore(text, text.size())) > 0) text.remove_suffix(n);
  return text;
}

std::string_view trimText(std::string_view text) { return trimTextEnd(trimTextStart(text)); }

namespace {

// One case map per thread: ICU's case maps are not shared between threads.
UCaseMap* rootCaseMap() {
  thread_local std::unique_ptr<UCaseMap, void (*)(UCaseMap*)> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    // The root locale: the same letters upper-case the same way whatever the machine's language.
    return std::unique_ptr<UCaseMap, void (*)(UCaseMap*)>(ucasemap_open("", U_FOLD_CASE_DEFAULT, &status),
                                                         ucasemap_close);
  }();
  return map.get();
}

// Upper-cases a well-formed UTF-8 piece (full mappings: ß becomes SS).
void appendUpperCase(std::string& out, std::string_view piece) {
  if (piece.empty()) return;
  if (std::all_of(piece.begin(), piece.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    for (char c : piece) out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c);
    return;
  }
  // Full mappings can lengthen the text, so the buffer is larger than the piece: a lone ß of 2
  // bytes gets 10. If ICU still reports a failure, the piece is appended as it was.
  std::size_t capacity = piece.size() * 3 + 4;
  std::string buffer(capacity, '\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = ucasemap_utf8ToUpper(rootCaseMap(), buffer.data(), static_cast<int32_t>(capacity),
                                        piece.data(), static_cast<int32_t>(piece.size()), &status);
  if (U_FAILURE(status)) {
    out.append(piece);
    return;
  }
  out.append(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace

std::string toUpperCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Malformed bytes pass through unchanged: only the well-formed pieces between them are mapped.
  std::size_t pieceStart = 0;
  // For "aé", a stray FF byte and "b", the loop maps "aé" when it meets FF, copies FF and restarts
  // the piece at "b", which the call after the loop maps.
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t length = utf8SequenceLength(text, i);
    if (length != 0) {
      i += length;
      continue;
    }
    appendUpperCase(out, text.substr(pieceStart, i - pieceStart));
    out.push_back(text[i++]);
    pieceStart = i;
  }
  appendUpperCase(out, text.substr(pieceStart));
  return out;
}

// Yields one piece more than there are line feeds: "a\n\nb\n" gives "a", "", "b" and "", and an
// empty text gives one empty piece. A carriage return stays in its piece.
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
