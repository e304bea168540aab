#pragma once
// The search dialog's side in the core: each change of the query cancels a waiting search and,
// from two characters on, runs one 300 ms after the last change for the current user; the hits
// go out grouped by script as a "search.results" event. Opening a hit opens its script when
// another one is active (giving up after 5000 ms) and puts the editor at the hit: the matched
// text selected, or the comment mark found.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/async.h"
#include "common/scheduler.h"
#include "store/search_service.h"

namespace penlore::workspace {

class App;
class AppInitializer;
using Json = nlohmann::json;

inline constexpr const char* kSearchResultsEvent = "search.results";
inline constexpr common::Millis kSearchDelayMs = 300;
inline constexpr std::size_t kSearchDialogLimit = 30;
inline constexpr common::Millis kSearchOpenLimitMs = 5000;

class SearchDialog {
 public:
  SearchDialog(App& app, AppInitializer& initializer);
  ~SearchDialog();
  SearchDialog(const SearchDialog&) = delete;
  SearchDialog& operator=(const SearchDialog&) = delete;

  // A change of the input: {run, status} with status "hint" (fewer than two characters: the
  // list is cleared), "searching" (results follow as an event carrying the same run) or "idle"
  // (no current user: nothing is searched).
  Json query(const std::string& text);
  // The dialog closes: a waiting search is cancelled and the results are forgotten.
  void close();
  // Opens a result of the last search by its id: {type, key, selected?, inlineMarkId?} of the
  // place the editor now stands at, or null when there is none (logged).
  void open(const std::string& resultId, common::Completion<Json> done);

  // The results as the dialog lists them: {run, status: "done", query, count, groups:[{scriptId,
  // scriptTitle, projectName, results:[...]}]}.
  static Json resultsJson(std::uint64_t run, const std::string& query, const std::vector<store::SearchResult>& results);

 private:
  void runSearch(std::uint64_t run, std::string text);
  Json navigate(const store::SearchResult& result);

  App& app_;
  AppInitializer& initializer_;
  common::Debouncer debounce_;
  std::uint64_t run_ = 0;
  std::vector<store::SearchResult> results_;
  std::uint64_t opening_ = 0;  // the latest open() waiting for its script
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace penlore::workspace
