#pragma once
// What search keeps of each script between searches: the text of its numbered paragraphs joined
// by line feeds, that text folded to lower case, and where each paragraph ends, so a search
// reads, decompresses and numbers a script's stored content only when it changed. Entries are
// dropped when the script's record changes (the database's observers) and, least recently used
// first, when their total size passes the bound.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace penlore::store {

class Database;

inline constexpr std::size_t kSearchIndexBytes = 96u * 1024 * 1024;

struct SearchScriptText {
  std::string joined;   // the paragraphs' texts joined with "\n"
  std::string folded;   // joined, folded to lower case (same byte offsets)
  std::vector<std::size_t> starts;  // byte offset of each paragraph in joined
  std::vector<std::size_t> ends;    // its end (start + length)
  std::vector<bool> headings;       // whether it is a scene heading

  std::size_t bytes() const { return joined.size() + folded.size() + starts.size() * 17; }
};

// Numbers the paragraphs of stored content (see numberSearchParagraphs) into a prepared text.
SearchScriptText prepareSearchText(std::string_view content);

// A script's content as its record stores it.
struct StoredScriptContent {
  std::string content;
  bool isCompressed = false;
};

// The prepared text of stored content, decompressed first when it is stored compressed; null when
// it is empty or cannot be decompressed. Pure: safe on any thread.
std::shared_ptr<const SearchScriptText> prepareStoredSearchText(const StoredScriptContent& stored);

// prepareStoredSearchText for each content, spread over up to `threads` threads (0: as many as
// the machine has cores, at most 8) that are joined before it returns; in the given order.
std::vector<std::shared_ptr<const SearchScriptText>> prepareStoredSearchTexts(
    const std::vector<StoredScriptContent>& stored, unsigned threads = 0);

class SearchIndex {
 public:
  // Watches `database`'s scripts for the life of the index.
  explicit SearchIndex(Database& database, std::size_t maxBytes = kSearchIndexBytes);
  ~SearchIndex();
  SearchIndex(const SearchIndex&) = delete;
  SearchIndex& operator=(const SearchIndex&) = delete;

  std::shared_ptr<const SearchScriptText> get(const std::string& scriptId);
  void put(const std::string& scriptId, std::shared_ptr<const SearchScriptText> text);
  void invalidate(const std::string& scriptId);
  bool contains(const std::string& scriptId) const { return entries_.count(scriptId) > 0; }
  // How many times the script's record has changed since the index watches it: a text prepared
  // away from the loop is put only when the count is still the one read with its content.
  std::uint64_t changeCount(const std::string& scriptId) const;
  bool putIfUnchanged(const std::string& scriptId, std::uint64_t changeCount,
                      std::shared_ptr<const SearchScriptText> text);
  std::size_t size() const { return entries_.size(); }
  std::size_t bytes() const { return bytes_; }
  std::size_t maxBytes() const { return maxBytes_; }

 private:
  struct Entry {
    std::shared_ptr<const SearchScriptText> text;
    std::list<std::string>::iterator use;
  };
  Database& database_;
  std::uint64_t observer_ = 0;
  std::size_t maxBytes_;
  std::size_t bytes_ = 0;
  std::unordered_map<std::string, Entry> entries_;
  std::list<std::string> uses_;  // most recent first
  std::unordered_map<std::string, std::uint64_t> changes_;
};

}  // namespace penlore::store
