#pragma once
// Search across every script of a user and their open comments, on the stored records: the
// content is decompressed as the script store does and read without opening an editor. Reads
// the local database only.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/search_index.h"

namespace penlore::store {

class Database;
class SearchIndex;

inline constexpr std::size_t kSearchMinimumQueryLength = 2;
inline constexpr std::size_t kSearchDefaultLimit = 50;
inline constexpr std::size_t kSearchHitsPerScript = 5;
inline constexpr std::size_t kScriptExcerptContext = 50;
inline constexpr std::size_t kNoteExcerptContext = 30;

enum class SearchResultType { Script, Note };

struct SearchResult {
  std::string id;  // "script-<scriptId>-<UTF-16 offset>" or "note-<noteId>"
  SearchResultType type = SearchResultType::Script;
  std::string scriptId;
  std::string scriptTitle;
  std::string projectId;
  std::string projectName;
  // The nearest scene heading's text at or before the hit; empty when there is none (the view
  // shows "Script Content") and for comment hits (the view shows "Comment").
  std::string title;
  std::string excerpt;
  std::string matchedText;  // the hit as the text has it
  std::size_t matchIndex = 0;  // paragraph number of a script hit; 0 for a comment
  std::string inlineMarkId;    // comment hits
  // Where the first case-insensitive occurrence of matchedText stands in the excerpt, in UTF-16
  // units (what the view highlights).
  std::size_t highlightStart = 0;
  std::size_t highlightLength = 0;
};

struct SearchOptions {
  std::size_t limit = kSearchDefaultLimit;
  bool caseSensitive = false;
  std::optional<std::string> activeScriptId;
};

// One numbered paragraph of a stored document.
struct SearchParagraph {
  std::string text;
  bool isHeading = false;
};

// The paragraphs of stored content in document order: every "script-paragraph", "paragraph" and
// "outline" node met walking depth-first from the root, with the text of every node beneath it.
// Content that is not valid JSON gives none.
std::vector<SearchParagraph> numberSearchParagraphs(std::string_view content);

// The user's scripts (projects owned by userId, neither in the trash) and their unresolved
// comments. `index` (optional) keeps the scripts' prepared texts between searches. A query
// shorter than two characters after trimming, or any failure, gives no results.
std::vector<SearchResult> searchScripts(Database& database, SearchIndex* index, std::string_view query,
                                        const std::string& userId, const SearchOptions& options = {});

// The ids of the scripts a search for userId reads, in the order it reads them.
std::vector<std::string> searchableScriptIds(Database& database, const std::string& userId);
// A script's stored content (not decompressed); nothing when it has none. Throws when the
// database cannot be read.
std::optional<StoredScriptContent> readStoredScriptContent(Database& database, const std::string& scriptId);

}  // namespace penlore::store
