#pragma once
// The seven text fields of a script's title page, as the exports print them, and the readers of
// a title page given as JSON (a `script_metadata` record or just its fields) or as the key lines
// that open a Fountain file.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace penlore::interchange {

struct TitlePage {
  std::string title;
  std::string author;
  std::string writtenBy;
  std::string basedOn;
  std::string draftDate;
  std::string copyright;
  std::string contactInfo;

  bool empty() const;
  bool operator==(const TitlePage&) const = default;
};

// Reads the fields from a JSON object; fields that are missing or not strings are empty.
// Anything but a JSON object is an error.
common::Result<TitlePage> titlePageFromJson(std::string_view json);
std::string titlePageToJson(const TitlePage& page);

struct FountainTitlePage {
  std::optional<TitlePage> page;  // nothing when the text does not open with a title page
  std::size_t bodyOffset = 0;     // where the screenplay starts in the text
};

// Reads the title page that opens a Fountain text: lines "Title:", "Credit:", "Author:",
// "Source:", "Draft date:", "Copyright:", "Contact:" (and other "Key:" lines, which are passed
// over), each value on its line or on the indented lines under it, up to the first blank line.
// The text opens with a title page only when its first line is one of the seven keys.
FountainTitlePage readFountainTitlePage(std::string_view text);

}  // namespace penlore::interchange
