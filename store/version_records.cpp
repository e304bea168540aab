/*
 * Creates, lists, reads and removes script snapshots in the `script_versions` collection.
 * prepareVersionContent turns a document into its packed form and word count, and
 * createVersionRecord joins that result with the caller's details and the next number into one
 * record. Creating, renaming and deleting go through RecordService, while reads and removeLocally
 * go straight to its database. Words are counted by a streaming parser whose few flags tell where
 * in the document it stands. readVersion undoes the packing, whereas listVersions hands content
 * back as stored.
 */
#include "store/version_records.h"

#include <nlohmann/json.hpp>

#include "common/log.h"
#include "store/database.h"
#include "store/record_service.h"

namespace penlore::store {

namespace {

using json = nlohmann::json;

constexpr const char* kCollection = "script_versions";

// Length of the white-space character at `s[i]` (as a script's \s matches), or 0.
std::size_t whiteSpaceAt(std::string_view s, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c < 0x80) return 0;
  // Reading past the end gives 0, which matches none of the patterns below, so a sequence cut off
  // at the end of the text counts as part of a word.
  auto byte = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0; };
  if (c == 0xC2 && byte(1) == 0xA0) return 2;                  // U+00A0
  if (c == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && byte(1) == 0x80) {
    unsigned char d = byte(2);
    if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;  // U+2000-200A, 2028, 2029, 202F
  }
  if (c == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;  // U+3000
  if (c == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) return 3;  // U+FEFF
  return 0;
}

// Counts a word at its first byte, so leading, trailing and repeated spaces add nothing: "  two
// words " gives 2. Stepping one byte at a time inside a word is enough for UTF-8, because the
// later bytes of a character lie in 0x80-0xBF and cannot match a lead byte tested by whiteSpaceAt.
std::size_t wordsIn(std::string_view text) {
  std::size_t words = 0;
  bool inWord = false;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t space = whiteSpaceAt(text, i);
    if (space) {
      inWord = false;
      i += space;
    } else {
      if (!inWord) ++words;
      inWord = true;
      ++i;
    }
  }
  return words;
}

// Counts the words of every "text" value under the top-level "root" object without building the
// tree: a 200-page script is counted in one pass over its text.
class WordCounter : public nlohmann::json_sax<json> {
 public:
  std::size_t words = 0;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  // Each string is counted by itself, so "Hel" and "lo" in two neighbouring nodes give 2 words.
  // The flags have to be read before value() clears them.
  bool string(string_t& s) override {
    if (textNext_ && inRoot_) words += wordsIn(s);
    return value();
  }
  bool binary(binary_t&) override { return value(); }
  // The top-level object is depth 1, so the object under its `root` key opens at depth 2. In
  // {"root":{"children":[{"text":"Good morning"}]}} inRoot_ is set at the second brace and holds
  // through the deeper levels until that object closes, which leaves `words` at 2.
  bool start_object(std::size_t) override {
    ++depth_;
    if (rootNext_ && depth_ == 2) inRoot_ = true;
    return value();
  }
  bool end_object() override {
    if (depth_ == 2) inRoot_ = false;
    --depth_;
    return true;
  }
  // Arrays count as levels too: objects in a top-level array sit at depth 2, so their `root` keys
  // are not taken for the top-level one.
  bool start_array(std::size_t) override {
    ++depth_;
    return value();
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& k) override {
    textNext_ = k == "text";
    rootNext_ = depth_ == 1 && k == "root";
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    failed = true;
    return false;
  }
  bool failed = false;

 private:
  // Runs for every value, opening brackets included, so a key's flags cover just the value right
  // after it. With "text": ["a"] the array clears textNext_ and the string inside is not counted.
  bool value() {
    textNext_ = false;
    rootNext_ = false;
    return true;
  }
  int depth_ = 0;
  bool textNext_ = false;
  bool rootNext_ = false;
  bool inRoot_ = false;
};

// Checks the type first because get<std::string>() throws on any other JSON type; a missing or
// non-string field reads as empty.
std::string stringField(const json& record, const char* name) {
  auto found = record.find(name);
  return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

std::size_t countWords(std::string_view content) {
  WordCounter counter;
  bool parsed = json::sax_parse(content.begin(), content.end(), &counter);
  // Words counted before a syntax error are dropped, not returned as a partial count.
  return parsed && !counter.failed ? counter.words : 0;
}

PreparedVersionContent prepareVersionContent(std::string_view content) {
  PreparedVersionContent prepared;
  prepared.packed = compressContent(content);
  // Counted from the original text, since the packed content may be compressed and no longer parse
  // as JSON.
  prepared.wordCount = countWords(content);
  return prepared;
}

json versionSummary(const json& record) {
  json out = json::object();
  for (const char* field : {"id", "scriptId", "versionNumber", "title", "cursorPosition", "createdAt", "createdBy",
                            "isAutoSave", "isCompressed", "originalSize", "compressedSize", "sceneCount",
                            "characterCount", "wordCount"}) {
    // Missing and null fields are both left out, so a reader of the summary must check that a key
    // exists.
    auto found = record.find(field);
    if (found != record.end() && !found->is_null()) out[field] = *found;
  }
  return out;
}

// Sorts by number descending and reads one row, so gaps are not filled: versions 1, 2 and 5 give
// 6. Once 5 is deleted the next number is 3, so a number can be used again.
int VersionRecords::nextVersionNumber(const std::string& scriptId) {
  Query query = Query::where("scriptId", scriptId);
  query.orderBy = "versionNumber";
  query.descending = true;
  query.limit = 1;
  auto newest = records_.database().findFields(kCollection, {"versionNumber"}, query);
  if (!newest) {
    common::logError("[DB Service] Error getting next version number: " + newest.errorMessage());
    return 1;
  }
  if (newest->empty()) return 1;
  const json& number = newest->front()["versionNumber"];
  return number.is_number() ? number.get<int>() + 1 : 1;
}

void VersionRecords::createVersionRecord(const std::string& scriptId, const PreparedVersionContent& content,
                                         const VersionDetails& details, common::Millis now,
                                         common::Completion<json> done) {
  const int number = nextVersionNumber(scriptId);
  // The id joins script, number and time, e.g. "version-s1-3-1700000000000", so a reused number
  // still gets a new id when the time differs.
  json record = {{"id", "version-" + scriptId + "-" + std::to_string(number) + "-" + std::to_string(now)},
                 {"scriptId", scriptId},
                 {"versionNumber", number},
                 {"title", details.title.empty() ? "Version " + std::to_string(number) : details.title},
                 {"content", content.packed.content},
                 {"createdAt", now},
                 {"createdBy", details.createdBy.empty() ? std::string("unknown") : details.createdBy},
                 {"isAutoSave", details.isAutoSave},
                 {"isCompressed", content.packed.isCompressed},
                 {"originalSize", content.packed.stats.originalSize},
                 {"compressedSize", content.packed.stats.compressedSize},
                 {"sceneCount", details.sceneCount},
                 {"characterCount", details.characterCount},
                 {"wordCount", content.wordCount}};
  // Without a cursor position the key is absent, not null.
  if (details.cursorPosition) record["cursorPosition"] = *details.cursorPosition;
  records_.saveRecord(kCollection, record, std::move(done));
}

common::Status VersionRecords::renameVersionRecord(const std::string& id, const std::string& title) {
  auto updated = records_.updateVersionTitle(id, title);
  if (!updated) return updated.error();
  return {};
}

// Looks the record up first so that a failed read, an unknown id and a failed delete each reach
// the caller as a different outcome.
common::Status VersionRecords::deleteVersionRecord(const std::string& id) {
  auto found = records_.database().findById(kCollection, id);
  if (!found) return found.error();
  if (!*found) return common::Status::failure("Version not found");
  return records_.deleteRecord(kCollection, id);
}

// Orders by creation time, not by number as nextVersionNumber does. Content in the result may
// still be compressed; use readVersion to get it plain.
common::Result<std::vector<json>> VersionRecords::listVersions(const std::string& scriptId,
                                                               const std::vector<std::string>& fields) {
  Query query = Query::where("scriptId", scriptId);
  query.orderBy = "createdAt";
  query.descending = true;
  if (fields.empty()) return records_.database().find(kCollection, query);
  return records_.database().findFields(kCollection, fields, query);
}

common::Result<std::optional<json>> VersionRecords::readVersion(const std::string& id) {
  auto found = records_.database().findById(kCollection, id);
  if (!found) return found.error();
  if (!*found) return std::optional<json>();
  json record = std::move(**found);
  auto compressed = record.find("isCompressed");
  // A missing or non-boolean flag means the content is returned as stored.
  if (compressed != record.end() && compressed->is_boolean() && compressed->get<bool>()) {
    auto plain = decompressContent(stringField(record, "content"));
    if (!plain) return common::Error{"The version's content cannot be decompressed"};
    // Only `content` is replaced. `isCompressed` stays true, so it describes the stored form and
    // callers must not decompress the returned text again.
    record["content"] = std::move(plain->content);
  }
  return std::optional<json>(std::move(record));
}

common::Result<std::size_t> VersionRecords::removeLocally(const std::vector<std::string>& ids) {
  return records_.database().bulkRemove(kCollection, ids);
}

}  // namespace penlore::store
