/*
 * Turns a title page into JSON and back, and reads one from the key lines that open a Fountain
 * text. The Fountain reader first tests the opening line, then walks line by line, using keyLength
 * to find keys, fieldForKey to pick the field and isIndented to recognise continued values. It
 * stops at the first line that does not fit and reports the offset at which the body starts.
 */
#include "interchange/title_page.h"

#include <nlohmann/json.hpp>

#include <vector>

#include "common/json.h"
#include "interchange/text_utils.h"

namespace penlore::interchange {

namespace {

// The pointer leads into the given page, so it is valid only as long as that page. Credit and
// source lines fill writtenBy and basedOn.
std::string* fieldForKey(TitlePage& page, std::string_view key) {
  std::string k = asciiLower(trimText(key));
  if (k == "title") return &page.title;
  if (k == "credit") return &page.writtenBy;
  if (k == "author" || k == "authors") return &page.author;
  if (k == "source") return &page.basedOn;
  if (k == "draft date") return &page.draftDate;
  if (k == "copyright") return &page.copyright;
  if (k == "contact") return &page.contactInfo;
  return nullptr;
}

// "Key: value" where the key is letters and spaces; returns the key's length (0 when none).
std::size_t keyLength(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && ((line[i] >= 'A' && line[i] <= 'Z') || (line[i] >= 'a' && line[i] <= 'z') ||
                             line[i] == ' '))
    ++i;
  // "Draft date: 1 May" gives 10. A space as first character disqualifies the line, as does a
  // digit or other sign before the colon.
  if (i == 0 || i >= line.size() || line[i] != ':' || line[0] == ' ') return 0;
  return i;
}

bool isIndented(std::string_view line) {
  return (!line.empty() && line[0] == '\t') || line.substr(0, 3) == "   ";
}

std::string_view withoutCarriageReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

bool TitlePage::empty() const {
  return title.empty() && author.empty() && writtenBy.empty() && basedOn.empty() &&
         draftDate.empty() && copyright.empty() && contactInfo.empty();
}

common::Result<TitlePage> titlePageFromJson(std::string_view json) {
  auto parsed = common::parseJson(json, 16);
  if (!parsed) return common::Result<TitlePage>::failure("Invalid title page: " + parsed.errorMessage());
  if (!parsed->is_object()) return common::Result<TitlePage>::failure("Invalid title page: not a JSON object");
  TitlePage page;
  auto field = [&](const char* key, std::string& out) {
    auto it = parsed->find(key);
    if (it != parsed->end() && it->is_string()) out = it->get<std::string>();
  };
  field("title", page.title);
  field("author", page.author);
  field("writtenBy", page.writtenBy);
  field("basedOn", page.basedOn);
  field("draftDate", page.draftDate);
  field("copyright", page.copyright);
  field("contactInfo", page.contactInfo);
  return page;
}

std::string titlePageToJson(const TitlePage& page) {
  common::Json json = {{"title", page.title},         {"author", page.author},
                       {"writtenBy", page.writtenBy}, {"basedOn", page.basedOn},
                       {"draftDate", page.draftDate}, {"copyright", page.copyright},
                       {"contactInfo", page.contactInfo}};
  return common::dumpJson(json);
}

FountainTitlePage readFountainTitlePage(std::string_view text) {
  FountainTitlePage result;
  std::size_t pos = 0;
  // A byte-order mark before the first key is not part of it.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
  auto lineAt = [&](std::size_t at, std::size_t& next) {
    std::size_t end = text.find('\n', at);
    // next ends up past the line's newline or at the end of the text, so the loops below make
    // progress and stop.
    next = end == std::string_view::npos ? text.size() : end + 1;
    return withoutCarriageReturn(text.substr(at, (end == std::string_view::npos ? text.size() : end) - at));
  };

  std::size_t next = 0;
  std::string_view first = lineAt(pos, next);
  std::size_t firstKey = keyLength(first);
  // The probe is a throwaway page: only whether the key is known matters here.
  TitlePage probe;
  if (firstKey == 0 || !fieldForKey(probe, first.substr(0, firstKey))) return result;

  TitlePage page;
  std::string* current = nullptr;  // the field that indented lines continue
  bool currentHasValue = false;
  while (pos < text.size()) {
    std::string_view line = lineAt(pos, next);
    if (isBlank(line)) break;
    if (isIndented(line)) {
      // Under an unknown key current is null, so its indented lines are dropped.
      if (current) {
        // After a bare "Title:" the first indented line is added as it is and the second after a
        // newline, so "Part" and "One" become two lines.
        if (currentHasValue) *current += '\n';
        *current += trimText(line);
        currentHasValue = true;
      }
    } else if (std::size_t k = keyLength(line)) {
      current = fieldForKey(page, line.substr(0, k));
      std::string_view value = trimText(line.substr(k + 1));
      currentHasValue = false;
      if (current) {
        // A key given twice keeps its last value.
        current->clear();
        *current = value;
        currentHasValue = !value.empty();
      }
    } else {
      // A line that is neither a key nor indented ends the title page where it stands.
      break;
    }
    pos = next;
  }
  // The blank lines after the title page belong to it.
  while (pos < text.size()) {
    std::string_view line = lineAt(pos, next);
    if (!isBlank(line)) break;
    pos = next;
  }
  result.page = std::move(page);
  // The offset counts from the start of text, byte-order mark included: for a mark, "Title: T" and
  // one blank line it is 3 + 9 + 1 = 13.
  result.bodyOffset = pos;
  return result;
}

}  // namespace penlore::interchange
