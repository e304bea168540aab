/*
 * Finds a query in one user's scripts and open comments and returns excerpts with highlight
 * positions. A search picks the scripts outside the trash, takes their prepared texts from the
 * index or builds them from stored content in batches, and scans them in order; comments are read
 * only while there is room under the limit. One Search object collects the hits, which are ranked
 * at the end. Matching works on byte offsets, while the offsets handed to the view are in UTF-16
 * units. Database errors travel as exceptions inside, and searchScripts turns them into an empty
 * result.
 */
#include "store/search_service.h"

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "common/log.h"
#include "common/search_text.h"
#include "common/unicode_text.h"
#include "common/utf8.h"
#include "store/content_manager.h"
#include "store/search_index.h"
#include "store/database.h"
#include "store/project_records.h"

namespace penlore::store {

namespace {

namespace dom = simdjson::dom;
using Json = nlohmann::json;

// Only these types take a number, so changing the set shifts the position of every later
// paragraph.
bool isNumberedType(std::string_view type) {
  return type == "script-paragraph" || type == "paragraph" || type == "outline";
}

// Collects paragraphs in pre-order: a numbered node takes its place in `out` before its children,
// and text goes to all open ancestors at once. An outline holding the text "A" and then a
// paragraph with "B" gives two entries, "AB" and "B".
struct ParagraphWalker {
  std::vector<SearchParagraph>& out;
  std::vector<std::size_t> open;  // numbered ancestors of the node being walked

  void walk(dom::object node) {
    std::string_view type;
    const bool numbered = node["type"].get(type) == simdjson::SUCCESS && isNumberedType(type);
    if (numbered) {
      std::string_view scriptType;
      const bool heading = type == "script-paragraph" && node["scriptType"].get(scriptType) == simdjson::SUCCESS &&
                           scriptType == "heading";
      // An index is kept rather than a pointer, because a later push_back may move the elements of
      // `out`. The push must pair with the pop at the end of the walk, or later siblings would add
      // their text to this paragraph.
      open.push_back(out.size());
      out.push_back({std::string(), heading});
    }
    std::string_view text;
    if (node["text"].get(text) == simdjson::SUCCESS) {
      for (std::size_t index : open) out[index].text += text;
    }
    dom::array children;
    if (node["children"].get(children) == simdjson::SUCCESS) {
      for (dom::element child : children) {
        dom::object object;
        if (child.get(object) == simdjson::SUCCESS) walk(object);
      }
    }
    if (numbered) open.pop_back();
  }
};

// The byte position `units` UTF-16 units before `from` (not splitting a character).
std::size_t backUtf16(std::string_view text, std::size_t from, std::size_t units) {
  std::size_t pos = from;
  std::size_t taken = 0;
  while (pos > 0) {
    // Steps back over UTF-8 continuation bytes to the lead byte, at most four bytes in all, so
    // malformed text cannot stretch one character further.
    std::size_t start = pos - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && pos - start < 4) --start;
    // A four-byte character is a surrogate pair in UTF-16. With one unit left it does not fit, and
    // the walk stops in front of it rather than halving it.
    const std::size_t width = (pos - start) == 4 ? 2 : 1;
    if (taken + width > units) break;
    taken += width;
    pos = start;
  }
  return pos;
}

// The byte position `units` UTF-16 units after `from` (not splitting a character).
std::size_t forwardUtf16(std::string_view text, std::size_t from, std::size_t units) {
  std::size_t pos = from;
  std::size_t taken = 0;
  while (pos < text.size()) {
    std::size_t length = common::utf8SequenceLength(text, pos);
    // A length of 0 would leave `pos` in place and loop forever, so such a byte is passed as a
    // single unit.
    if (length == 0) length = 1;
    const std::size_t width = length == 4 ? 2 : 1;
    if (taken + width > units) break;
    taken += width;
    pos += length;
  }
  return pos;
}

struct Excerpt {
  std::string text;
  std::size_t highlightStart = 0;
  std::size_t highlightLength = 0;
};

// The text around [begin, end) with `context` UTF-16 units on each side, "..." marking a side that
// was clipped, and where the first case-insensitive occurrence of the hit stands in it.
Excerpt excerptAround(std::string_view text, std::size_t begin, std::size_t end, std::size_t context) {
  const std::size_t from = backUtf16(text, begin, context);
  const std::size_t to = forwardUtf16(text, end, context);
  Excerpt excerpt;
  if (from > 0) excerpt.text = "...";
  excerpt.text.append(text.substr(from, to - from));
  if (to < text.size()) excerpt.text += "...";
  const std::string lowered = common::searchLowerCase(excerpt.text);
  const std::string needle = common::searchLowerCase(text.substr(begin, end - begin));
  // The offset found in the lowered copy is applied to the original excerpt, which relies on
  // searchLowerCase keeping byte positions. If nothing is found, the highlight stays at 0 with
  // length 0.
  const std::size_t at = lowered.find(needle);
  if (at != std::string::npos) {
    excerpt.highlightStart = common::utf16Length(std::string_view(excerpt.text).substr(0, at));
    excerpt.highlightLength = common::utf16Length(needle);
  }
  return excerpt;
}

std::string textField(const Json& record, const char* key) {
  auto found = record.find(key);
  return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Only a JSON true counts; a missing field or a number such as 1 reads as false.
bool flagField(const Json& record, const char* key) {
  auto found = record.find(key);
  return found != record.end() && found->is_boolean() && found->get<bool>();
}

struct ScriptInfo {
  std::string title;
  std::string projectId;
  std::string projectName;
};

// Gathers hits for one query. It keeps a reference to the options, so they must outlive it. The
// needle is lowered once here, and the texts it is compared with must be lowered the same way.
class Search {
 public:
  Search(std::string_view query, const SearchOptions& options)
      : options_(options), needle_(options.caseSensitive ? std::string(query) : common::searchLowerCase(query)) {}

  std::vector<SearchResult>& results() { return results_; }
  bool full() const { return results_.size() >= options_.limit; }

  void searchScript(const std::string& scriptId, const ScriptInfo& info, const SearchScriptText& text) {
    if (text.starts.empty()) return;
    const std::string_view joined(text.joined);
    // Offsets found in `folded` are used directly on `joined`, so both must agree byte for byte in
    // their positions.
    const std::string_view searched = options_.caseSensitive ? joined : std::string_view(text.folded);
    std::size_t hits = 0;
    std::size_t pos = 0;
    std::size_t counted = 0;  // bytes already converted to UTF-16 units
    std::size_t units = 0;
    while (hits < kSearchHitsPerScript && !full()) {
      const std::size_t at = searched.find(needle_, pos);
      if (at == std::string_view::npos) break;
      const std::size_t end = at + needle_.size();
      // Only the stretch since the previous hit is converted, so the text is counted once and not
      // again from the start for each hit.
      units += common::utf16Length(joined.substr(counted, at - counted));
      counted = at;
      // Picks the first paragraph whose end is not before the hit; `ends` must be ascending. With
      // ends 5 and 12, a hit at 6 belongs to paragraph 1 and one at 5 to paragraph 0.
      const std::size_t paragraph = std::lower_bound(text.ends.begin(), text.ends.end(), at) - text.ends.begin();
      SearchResult result;
      result.id = "script-" + scriptId + "-" + std::to_string(units);
      result.type = SearchResultType::Script;
      fill(result, scriptId, info);
      // Looks at the hit's own paragraph first and then backwards to 0. Decrementing inside the
      // condition keeps the unsigned index from wrapping.
      for (std::size_t i = paragraph + 1; i-- > 0;) {
        if (text.headings[i]) {
          result.title = std::string(joined.substr(text.starts[i], text.ends[i] - text.starts[i]));
          break;
        }
      }
      Excerpt excerpt = excerptAround(joined, at, end, kScriptExcerptContext);
      result.excerpt = std::move(excerpt.text);
      result.highlightStart = excerpt.highlightStart;
      result.highlightLength = excerpt.highlightLength;
      result.matchedText = std::string(joined.substr(at, end - at));
      result.matchIndex = paragraph;
      results_.push_back(std::move(result));
      ++hits;
      // Hits do not overlap: "aa" in "aaaa" is found at 0 and 2, not at 1.
      pos = end;
    }
  }

  // Gives at most one result per comment, for its first hit. The caller checks the limit before
  // each call.
  void searchNote(const Json& note, const ScriptInfo& info) {
    const std::string content = textField(note, "content");
    const std::string lowered = options_.caseSensitive ? content : common::searchLowerCase(content);
    const std::size_t at = lowered.find(needle_);
    if (at == std::string::npos) return;
    const std::size_t end = at + needle_.size();
    SearchResult result;
    result.id = "note-" + textField(note, "id");
    result.type = SearchResultType::Note;
    fill(result, textField(note, "scriptId"), info);
    Excerpt excerpt = excerptAround(content, at, end, kNoteExcerptContext);
    result.excerpt = std::move(excerpt.text);
    result.highlightStart = excerpt.highlightStart;
    result.highlightLength = excerpt.highlightLength;
    result.matchedText = content.substr(at, end - at);
    result.inlineMarkId = textField(note, "inlineMarkId");
    results_.push_back(std::move(result));
  }

 private:
  static void fill(SearchResult& result, const std::string& scriptId, const ScriptInfo& info) {
    result.scriptId = scriptId;
    result.scriptTitle = info.title;
    result.projectId = info.projectId;
    result.projectName = info.projectName;
  }

  const SearchOptions& options_;
  std::string needle_;
  std::vector<SearchResult> results_;
};

// Turns an error result into an exception, so that the callers can loop over the records directly.
// Returning by value matters: a range-for keeps the temporary vector alive for the whole loop.
std::vector<Json> unwrap(common::Result<std::vector<Json>> found) {
  if (!found) throw std::runtime_error(found.error().message);
  return std::move(found.value());
}

// The user's projects that are not in the trash: id to name.
std::unordered_map<std::string, std::string> liveProjects(Database& database, const std::string& userId) {
  std::unordered_map<std::string, std::string> names;
  for (const Json& project : unwrap(database.find("projects", Query::where("userId", userId)))) {
    if (!isTrashed(project)) names.emplace(textField(project, "id"), textField(project, "name"));
  }
  return names;
}

const std::vector<std::string> kScriptFields = {"id", "title", "projectId", "deletedAt"};
const std::vector<std::string> kContentFields = {"content", "isCompressed"};

// Scripts whose texts are prepared together, in parallel, before they are searched in order: a
// page of results that fills from the first scripts reads no further than their batch.
constexpr std::size_t kSearchBatch = 16;

}  // namespace

std::vector<SearchParagraph> numberSearchParagraphs(std::string_view content) {
  std::vector<SearchParagraph> paragraphs;
  dom::parser parser;
  dom::element top;
  // The last argument lets simdjson copy the input into a padded buffer, as a string_view does not
  // promise the spare bytes it reads past the end. The parser owns the parsed tree and has to live
  // until the walk is done.
  if (parser.parse(content.data(), content.size(), true).get(top) != simdjson::SUCCESS) return paragraphs;
  dom::object root;
  if (top.get(root) != simdjson::SUCCESS) return paragraphs;
  // The stored form wraps the document's root node: {"root": {...}}.
  dom::object inner;
  if (root["root"].get(inner) == simdjson::SUCCESS) root = inner;
  ParagraphWalker walker{paragraphs, {}};
  walker.walk(root);
  return paragraphs;
}

std::vector<SearchResult> searchScripts(Database& database, SearchIndex* index, std::string_view query,
                                        const std::string& userId, const SearchOptions& options) {
  // Trimming serves only this length check; the query is searched as given, spaces included. The
  // length is in UTF-16 units, so a single emoji outside the basic plane counts as 2 and passes.
  if (common::utf16Length(common::trimText(query)) < kSearchMinimumQueryLength || options.limit == 0) return {};
  try {
    const auto projectNames = liveProjects(database, userId);
    if (projectNames.empty()) return {};

    Search search(query, options);
    std::unordered_map<std::string, ScriptInfo> searched;
    std::vector<std::string> order;
    // The records without their contents; a content is read only when the index lacks it.
    for (const Json& script : unwrap(database.findFields("scripts", kScriptFields))) {
      auto project = projectNames.find(textField(script, "projectId"));
      if (project == projectNames.end() || isTrashed(script)) continue;
      const std::string id = textField(script, "id");
      searched[id] = {textField(script, "title"), project->first, project->second};
      order.push_back(id);
    }
    // Forty scripts make batches of 16, 16 and 8. The limit is tested between batches, so later
    // ones are not even read once the results are full.
    for (std::size_t first = 0; first < order.size() && !search.full(); first += kSearchBatch) {
      const std::size_t end = std::min(order.size(), first + kSearchBatch);
      std::vector<std::shared_ptr<const SearchScriptText>> texts(end - first);
      std::vector<StoredScriptContent> missing;
      // Slots in `texts` for the entries of `missing`, index by index; the two vectors must grow
      // together so each prepared text lands at its own script.
      std::vector<std::size_t> missingAt;
      for (std::size_t i = first; i < end; ++i) {
        if (index) texts[i - first] = index->get(order[i]);
        if (texts[i - first]) continue;
        if (auto stored = readStoredScriptContent(database, order[i])) {
          missing.push_back(std::move(*stored));
          missingAt.push_back(i - first);
        }
      }
      const auto prepared = prepareStoredSearchTexts(missing);
      for (std::size_t k = 0; k < prepared.size(); ++k) {
        texts[missingAt[k]] = prepared[k];
        if (index && prepared[k]) index->put(order[first + missingAt[k]], prepared[k]);
      }
      for (std::size_t i = first; i < end && !search.full(); ++i) {
        // A slot is still null when the script has no stored content or no text could be prepared;
        // it is passed over.
        if (texts[i - first]) search.searchScript(order[i], searched[order[i]], *texts[i - first]);
      }
    }
    // Script hits come first in filling the limit: ten scripts with five hits each use up a limit
    // of 50, and no comment is read.
    if (!searched.empty() && !search.full()) {
      for (const Json& note : unwrap(database.find("notes"))) {
        if (search.full()) break;
        auto script = searched.find(textField(note, "scriptId"));
        if (script == searched.end() || flagField(note, "isResolved")) continue;
        search.searchNote(note, script->second);
      }
    }
    std::vector<SearchResult>& results = search.results();
    // Ranks run from 0 for script hits of the active script, 1 for its comments, 2 for other
    // script hits, to 3 for other comments. The stable sort keeps the found order within a rank.
    // Only hits already collected are reordered.
    auto rank = [&options](const SearchResult& r) {
      const bool active = options.activeScriptId && r.scriptId == *options.activeScriptId;
      return (active ? 0 : 2) + (r.type == SearchResultType::Script ? 0 : 1);
    };
    std::stable_sort(results.begin(), results.end(),
                     [&rank](const SearchResult& a, const SearchResult& b) { return rank(a) < rank(b); });
    // `results` is a reference to the member, so without the move the whole vector would be
    // copied.
    return std::move(results);
  } catch (const std::exception& error) {
    common::logError(std::string("[SearchService] Error searching: ") + error.what());
    return {};
  }
}

// Both database reads finish before the first id is added, so a failed read gives an empty list.
std::vector<std::string> searchableScriptIds(Database& database, const std::string& userId) {
  std::vector<std::string> ids;
  try {
    const auto projects = liveProjects(database, userId);
    for (const Json& script : unwrap(database.findFields("scripts", kScriptFields))) {
      if (projects.count(textField(script, "projectId")) && !isTrashed(script)) ids.push_back(textField(script, "id"));
    }
  } catch (const std::exception& error) {
    common::logError(std::string("[SearchService] Error searching: ") + error.what());
  }
  return ids;
}

std::optional<StoredScriptContent> readStoredScriptContent(Database& database, const std::string& scriptId) {
  Query query = Query::where("id", scriptId);
  query.limit = 1;
  auto found = unwrap(database.findFields("scripts", kContentFields, query));
  if (found.empty()) return std::nullopt;
  // A field read on its own comes back as SQLite gives it: a flag as 0 or 1.
  const auto flag = found[0].find("isCompressed");
  // Accepts a boolean or a non-zero number; a missing or differently typed flag means not
  // compressed.
  const bool compressed = flag != found[0].end() && (flag->is_boolean() ? flag->get<bool>() : flag->is_number() && *flag != 0);
  StoredScriptContent stored{textField(found[0], "content"), compressed};
  if (stored.content.empty()) return std::nullopt;
  return stored;
}

}  // namespace penlore::store
