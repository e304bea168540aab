/*
 * Computes the open script's figures and pushes them to the front end while a dialog watches. A
 * store notification leads to inputsChanged, which posts one task to the scheduler; that task runs
 * send, which recomputes and emits only figures that differ from sent_.
 */
#include "workspace/statistics_feed.h"

#include <nlohmann/json.hpp>

#include "interchange/script_statistics.h"
#include "store/script_store.h"
#include "workspace/app.h"

namespace penlore::workspace {

interchange::StatisticsInputs statisticsInputs(const store::ScriptStore& scripts) {
  interchange::StatisticsInputs inputs;
  inputs.scenes.reserve(scripts.scenes().size());
  for (const auto& scene : scripts.scenes()) inputs.scenes.push_back({scene.title});
  for (const auto& c : scripts.characters()) inputs.characters.push_back({c.id, c.name, c.color});
  for (const auto& l : scripts.locations()) inputs.locations.push_back({l.id, l.name, l.color});
  return inputs;
}

// Without document text, computeStatistics gets no text at all, which is kept apart from an empty
// one. The view points into the store's string and is used only within this call.
Json scriptStatisticsJson(const store::ScriptStore& scripts) {
  const std::optional<std::string>& content = scripts.editorContent();
  std::optional<std::string_view> text;
  if (content) text = *content;
  return Json::parse(interchange::statisticsToJson(interchange::computeStatistics(text, statisticsInputs(scripts))));
}

StatisticsFeed::StatisticsFeed(App& app, store::ScriptStore& scripts) : app_(app), scripts_(scripts) {
  observer_ = scripts_.observe([this](const store::Observable::Fields& fields) {
    for (const auto& field : fields) {
      if (field == "editorContent" || field == "scenes" || field == "characters" || field == "locations" ||
          field == "activeScriptId") {
        inputsChanged();
        return;
      }
    }
  });
}

// Releasing alive_ makes a task already posted return before it touches this object.
StatisticsFeed::~StatisticsFeed() {
  alive_.reset();
  scripts_.unobserve(observer_);
}

Json StatisticsFeed::watch(bool watching) {
  // One dialog at a time: a page that went away without saying so leaves no count behind.
  watched_ = watching;
  if (!watching) {
    sent_.reset();
    return Json(nullptr);
  }
  Json figures = scriptStatisticsJson(scripts_);
  // The answer counts as sent, so a task still pending does not repeat the same figures as an
  // event.
  sent_ = std::make_unique<Json>(figures);
  return figures;
}

// Three notifications before the scheduler runs give one task: the first sets posted_ and the
// other two return.
void StatisticsFeed::inputsChanged() {
  if (!watched_ || posted_) return;
  posted_ = true;
  std::weak_ptr<bool> alive = alive_;
  app_.scheduler().post([this, alive] {
    if (alive.expired()) return;
    // Cleared before send, so a change that arrives while the event goes out posts a new task.
    posted_ = false;
    send();
  });
}

void StatisticsFeed::send() {
  // The dialog may have closed between the post and this run.
  if (!watched_) return;
  Json figures = scriptStatisticsJson(scripts_);
  if (sent_ && *sent_ == figures) return;
  sent_ = std::make_unique<Json>(figures);
  app_.emit(kStatisticsEvent, figures);
}

}  // namespace penlore::workspace
