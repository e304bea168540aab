#pragma once
// The open script's statistics for the statistics dialog: computed from the script store's
// document text and the scenes, characters and locations extraction derived from it. While a
// view watches, every change of those inputs recomputes the figures once (a burst of store
// changes, such as one extraction's lists, is computed after it) and sends them as a
// "statistics" event when they differ from the last ones sent; nothing is computed otherwise.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace penlore::store {
class ScriptStore;
}

namespace penlore::interchange {
struct StatisticsInputs;
}

namespace penlore::workspace {

class App;
using Json = nlohmann::json;

inline constexpr const char* kStatisticsEvent = "statistics";

// The figures of `scripts`' open script, as the front end receives them.
Json scriptStatisticsJson(const store::ScriptStore& scripts);
interchange::StatisticsInputs statisticsInputs(const store::ScriptStore& scripts);

class StatisticsFeed {
 public:
  StatisticsFeed(App& app, store::ScriptStore& scripts);
  ~StatisticsFeed();
  StatisticsFeed(const StatisticsFeed&) = delete;
  StatisticsFeed& operator=(const StatisticsFeed&) = delete;

  // The statistics dialog opens (answered the figures now) or closes (answered null).
  Json watch(bool watching);
  bool watched() const { return watched_; }

 private:
  void inputsChanged();
  void send();

  App& app_;
  store::ScriptStore& scripts_;
  bool watched_ = false;
  bool posted_ = false;
  std::unique_ptr<Json> sent_;
  std::uint64_t observer_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace penlore::workspace
