/*
 * Turns typed text into hits grouped by script and takes the writer to the one chosen. A query
 * answers at once with a run number and a status; the search itself runs when the debounce timer
 * fires and emits its results under that number. The hits stay in results_, where open looks up
 * the id it is given; closing, opening a hit or a query that is too short empties it. A hit in
 * another script is navigated to only after that script has been opened.
 */
#include "workspace/search_dialog.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "common/log.h"
#include "common/unicode_text.h"
#include "common/utf8.h"
#include "editor/editor.h"
#include "editor/search_navigation.h"
#include "workspace/app.h"
#include "workspace/initializer.h"
#include "workspace/script_session.h"

namespace penlore::workspace {

namespace {

Json resultJson(const store::SearchResult& r) {
  const bool note = r.type == store::SearchResultType::Note;
  Json item = {{"id", r.id},
               {"type", note ? "note" : "script"},
               {"scriptId", r.scriptId},
               {"scriptTitle", r.scriptTitle},
               {"projectId", r.projectId},
               {"projectName", r.projectName},
               {"excerpt", r.excerpt},
               {"matchedText", r.matchedText},
               {"matchIndex", r.matchIndex},
               {"highlightStart", r.highlightStart},
               {"highlightLength", r.highlightLength}};
  // A hit without a heading before it, and a comment, are titled by the interface's own words.
  if (note) {
    item["titleKey"] = "modals.search.resultTitles.comment";
    item["inlineMarkId"] = r.inlineMarkId;
  } else if (r.title.empty()) {
    item["titleKey"] = "modals.search.resultTitles.scriptContent";
  } else {
    item["title"] = r.title;
  }
  return item;
}

// The comment mark's block in the open document.
std::optional<editor::NodeKey> commentMarkBlock(const editor::Document& doc, const std::string& markId) {
  // The first block in document order with a matching run wins, and only the block's direct
  // children are looked at.
  for (const auto& block : doc.blocks()) {
    for (const auto& run : block->children) {
      if (run.kind == editor::InlineKind::Comment && run.commentId == markId) return block->key;
    }
  }
  return std::nullopt;
}

}  // namespace

SearchDialog::SearchDialog(App& app, AppInitializer& initializer)
    : app_(app), initializer_(initializer), debounce_(app.scheduler(), kSearchDelayMs) {}

// The completion given to openScript can outlive the dialog; it shares this flag and reads it
// before touching any member.
SearchDialog::~SearchDialog() { *alive_ = false; }

Json SearchDialog::query(const std::string& text) {
  const std::uint64_t run = ++run_;
  debounce_.cancel();
  // The length is counted in UTF-16 units without the surrounding blanks, while the search later
  // receives the text as typed.
  if (common::utf16Length(common::trimText(text)) < store::kSearchMinimumQueryLength) {
    results_.clear();
    return Json{{"run", run}, {"status", "hint"}};
  }
  ScriptSession* session = initializer_.session();
  if (!session || session->userId().empty()) {
    results_.clear();
    return Json{{"run", run}, {"status", "idle"}};
  }
  // results_ is not cleared on this path, so hits of the previous search can still be opened until
  // the timer fires.
  debounce_.schedule([this, run, text] { runSearch(run, text); });
  return Json{{"run", run}, {"status", "searching"}};
}

void SearchDialog::close() {
  ++run_;
  debounce_.cancel();
  results_.clear();
}

void SearchDialog::runSearch(std::uint64_t run, std::string text) {
  // The session is fetched again because it or its user may have changed during the delay. Without
  // a user the event still goes out, with count 0, so a run answered with "searching" gets its
  // end.
  ScriptSession* session = initializer_.session();
  results_.clear();
  if (session && !session->userId().empty()) {
    store::SearchOptions options;
    options.limit = kSearchDialogLimit;
    if (!session->activeScriptId().empty()) options.activeScriptId = session->activeScriptId();
    results_ = store::searchScripts(session->database(), &session->searchIndex(), text, session->userId(), options);
  }
  app_.emit(kSearchResultsEvent, resultsJson(run, text, results_));
}

Json SearchDialog::resultsJson(std::uint64_t run, const std::string& query,
                               const std::vector<store::SearchResult>& results) {
  Json groups = Json::array();
  std::vector<std::string> order;
  // order holds the script ids in step with groups, so a position in one is the position in the
  // other. Hits from scripts A, B, A give the groups A with two results and B with one, and a
  // count of 3; groups follow the first hit of each script.
  for (const auto& r : results) {
    auto at = std::find(order.begin(), order.end(), r.scriptId);
    if (at == order.end()) {
      order.push_back(r.scriptId);
      groups.push_back({{"scriptId", r.scriptId},
                        {"scriptTitle", r.scriptTitle},
                        {"projectName", r.projectName},
                        {"results", Json::array()}});
      // push_back may have moved the vector's storage, which leaves the old iterator invalid.
      at = order.end() - 1;
    }
    groups[static_cast<std::size_t>(at - order.begin())]["results"].push_back(resultJson(r));
  }
  return Json{{"run", run}, {"status", "done"}, {"query", query}, {"count", results.size()}, {"groups", groups}};
}

void SearchDialog::open(const std::string& resultId, common::Completion<Json> done) {
  auto found = std::find_if(results_.begin(), results_.end(), [&](const auto& r) { return r.id == resultId; });
  if (found == results_.end()) return done(common::Result<Json>::failure("Search result not found"));
  // Copied before close() empties results_ and with it the element found. A second open with the
  // same id therefore fails until a new search has run.
  const store::SearchResult result = *found;
  close();
  ScriptSession* session = initializer_.session();
  if (!session) return done(common::Result<Json>::failure("The database is not open"));
  if (session->activeScriptId() == result.scriptId) return done(navigate(result));

  // Another script: navigate once it is open, unless that took longer than the limit.
  const std::uint64_t opening = ++opening_;
  // Shared by the timer and the load's completion: whichever comes first sets it and answers, so
  // done runs once. After a timeout the script may still open, but nothing is selected in it.
  auto settled = std::make_shared<bool>(false);
  auto alive = alive_;
  const common::TimerId limit = app_.scheduler().after(kSearchOpenLimitMs, [settled, done] {
    if (*settled) return;
    *settled = true;
    done(Json(nullptr));
  });
  session->openScript(result.scriptId, [this, alive, settled, limit, opening, result, done](common::Status opened) {
    if (*settled) return;
    *settled = true;
    // Checked before the first use of a member; the timer's callback needs no such check, as it
    // captures only settled and done.
    if (!*alive) return done(Json(nullptr));
    app_.scheduler().cancel(limit);
    if (!opened.ok()) return done(common::Result<Json>(opened.error()));
    if (opening != opening_) return done(Json(nullptr));  // a later hit was chosen meanwhile
    done(navigate(result));
  });
}

Json SearchDialog::navigate(const store::SearchResult& result) {
  ScriptSession* session = initializer_.session();
  editor::Editor* editor = session ? session->editor() : nullptr;
  // Keys and match positions mean something only in the hit's own script, so the open one is
  // compared again here, after any load.
  if (!editor || session->activeScriptId() != result.scriptId) {
    common::logWarning("[SearchNavigationPlugin] Script mismatch, navigation cancelled");
    return nullptr;
  }
  if (result.type == store::SearchResultType::Note) {
    auto block = commentMarkBlock(editor->document(), result.inlineMarkId);
    if (!block) {
      common::logWarning("[SearchNavigationPlugin] Comment element not found: " + result.inlineMarkId);
      return nullptr;
    }
    return Json{{"type", "note"}, {"key", *block}, {"inlineMarkId", result.inlineMarkId}};
  }
  auto target = editor::selectSearchHit(*editor, result.matchIndex, result.matchedText);
  if (!target) return nullptr;
  Json answer{{"type", "script"}, {"key", target->paragraph}, {"selected", target->selected}};
  const editor::Selection& selection = editor->selection();
  // The end points are added only when the hit was really selected as a range; otherwise the
  // answer has just the paragraph to scroll to.
  if (target->selected && selection.kind == editor::Selection::Kind::Range) {
    const auto& doc = editor->document();
    // Gives each end by its block's key, the same kind of identifier as "key" in the answer.
    auto point = [&doc](const editor::BlockPoint& p) { return Json{{"key", doc.block(p.block).key}, {"offset", p.offset}}; };
    answer["selection"] = Json{{"anchor", point(selection.anchor)}, {"focus", point(selection.focus)}};
  }
  return answer;
}

}  // namespace penlore::workspace
