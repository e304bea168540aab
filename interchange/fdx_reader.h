#pragma once
// Reads Final Draft (FDX) files. The file is outside input: the size and the name are checked
// before anything is parsed, the XML parser never touches the network or any other file (no DTD
// loading, no external or custom entities; only the predefined ones are known), and nesting is
// bounded, so a crafted file fails with an FDX error instead of hanging or exhausting memory.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interchange/import_result.h"

namespace penlore::interchange {

inline constexpr std::uint64_t kMaxFdxFileSize = 10485760;  // 10 MB
inline constexpr std::size_t kMaxFdxParagraphLength = 10000;
inline constexpr int kMaxFdxNesting = 100;

struct FdxError {
  enum class Kind { Validation, Parse };
  Kind kind = Kind::Validation;
  std::string message;
  std::string code;  // parse errors: "XML_PARSE_ERROR", "EMPTY_CONTENT", "MISSING_CONTENT", "NO_CONTENT"

  std::string_view name() const {
    return kind == Kind::Validation ? "FDXValidationError" : "FDXParseError";
  }
  static FdxError validation(std::string message) { return {Kind::Validation, std::move(message), {}}; }
  static FdxError parse(std::string message, std::string code) {
    return {Kind::Parse, std::move(message), std::move(code)};
  }
};

struct FdxParagraph {
  std::string type;  // the FDX paragraph type
  std::string text;
};

struct FdxReadResult {
  bool ok = false;
  std::vector<FdxParagraph> paragraphs;
  FdxError error;
};

// The element type ("heading", "action", ...) an FDX paragraph type maps to.
std::string_view elementTypeOfFdxParagraph(std::string_view fdxType);
bool isKnownFdxParagraphType(std::string_view fdxType);

// Validates FDX text and collects its screenplay paragraphs.
FdxReadResult readFdxParagraphs(std::string_view xml);

// The stored document text of collected paragraphs.
std::string storedDocumentOfFdxParagraphs(const std::vector<FdxParagraph>& paragraphs);

// The checks of a chosen file before it is read: its size and its name.
std::optional<FdxError> checkFdxFile(std::string_view fileName, std::uint64_t size);

// Imports FDX text that came from a file of this name and size.
ImportResult importFdx(std::string_view fileName, std::string_view bytes);
// Imports a file: checks its size and name, then reads it.
ImportResult importFdxFile(const std::filesystem::path& path);

}  // namespace penlore::interchange
