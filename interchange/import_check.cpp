/*
 * Decides whether the bytes of a chosen file may go on to a reader, and decodes base64 text into
 * bytes. refuseImportBytes runs its checks in a fixed order, and the first that fails sets the
 * reason shown, so changing the order changes which refusal a file gets.
 */
#include "interchange/import_check.h"

#include <cmath>

#include "common/utf8.h"

namespace penlore::interchange {

namespace {

// Cuts to one decimal instead of rounding: 12,345,678 bytes give 123 tenths, so 12.3.
double megabytes(std::uint64_t bytes) {
  return std::floor(static_cast<double>(bytes) / 100000.0) / 10.0;
}

ImportRefusal refusal(const char* key, std::string message) {
  ImportRefusal r;
  r.key = std::string("scriptToolbar.importRefusal.") + key;
  r.message = std::move(message);
  return r;
}

// Tab, line feed, carriage return and form feed are text; every other C0 byte and DEL are not.
bool isControlByte(unsigned char c) {
  if (c == '\t' || c == '\n' || c == '\r' || c == '\f') return false;
  return c < 0x20 || c == 0x7F;
}

// A leading UTF-8 byte order mark is ignored, so a file holding only the mark counts as empty, as
// does one of no bytes.
bool onlyWhiteSpace(std::string_view bytes) {
  static constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
  for (unsigned char c : bytes) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') return false;
  }
  return true;
}

}  // namespace

std::optional<ImportRefusal> refuseImportSize(std::uint64_t bytes) {
  if (bytes <= kMaxImportBytes) return std::nullopt;
  // At 12,000,001 bytes the cut size would be 12.0, the same as the limit, so it is raised to
  // 12.1.
  ImportRefusal r = refusal("tooLarge", "The file is too large to import");
  // Rounded down, so a file just over the limit never reads as equal to it.
  r.sizeMegabytes = std::max(megabytes(bytes), megabytes(kMaxImportBytes) + 0.1);
  r.limitMegabytes = static_cast<double>(kMaxImportBytes) / 1e6;
  return r;
}

std::optional<ImportRefusal> refuseImportBytes(std::string_view bytes) {
  if (auto tooLarge = refuseImportSize(bytes.size())) return tooLarge;
  if (onlyWhiteSpace(bytes)) return refusal("empty", "The file is empty");
  // A UTF-16 text starts with its byte order mark; it is text, only not in UTF-8.
  if (bytes.size() >= 2 &&
      ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF')))
    return refusal("notUtf8", "The file is not UTF-8 text");
  // Runs after the UTF-16 test because UTF-16 text usually contains NUL bytes and would be
  // reported as not text. It runs before the UTF-8 test so that a binary file is called not text,
  // not wrongly encoded.
  for (unsigned char c : bytes) {
    if (isControlByte(c)) return refusal("notText", "The file is not a text file");
  }
  if (!common::isValidUtf8(bytes)) return refusal("notUtf8", "The file is not UTF-8 text");
  return std::nullopt;
}

std::optional<std::string> decodeBase64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // One leftover character carries only 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  // `bits` collects 6 bits per character and `held` counts those not yet output. "TQ" gives 19 and
  // 16, so 1232 with 12 bits held; shifting right by 4 yields 77, "M", and the last 4 bits are
  // dropped. Older bits shifted out of the unsigned value have already been output.
  unsigned int bits = 0;
  int held = 0;
  for (char c : text) {
    const int v = value(c);
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<unsigned int>(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out += static_cast<char>((bits >> held) & 0xFF);
    }
  }
  return out;
}

}  // namespace penlore::interchange
