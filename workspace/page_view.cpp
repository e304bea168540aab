/*
 * Two paths lead to a fresh list of page starts: document updates, through a posted calculation,
 * and a direct read by currentStartsJson. Both record their result in sent_, and the posted path
 * compares against it to stay silent when nothing visible moved. Attaching another editor clears
 * that record, so the first calculation afterwards is emitted whatever it finds.
 */
#include "workspace/page_view.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "editor/editor.h"
#include "workspace/app.h"

namespace penlore::workspace {

namespace {

constexpr const char* kSceneReorderTag = "scene-reorder";

// What the front end sees of a start: the block index is left out (an edit above it shifts the
// indices without moving any page).
bool sameForTheView(const std::vector<editor::PageStart>& a, const std::vector<editor::PageStart>& b) {
  // The four-iterator form compares lengths too, so a start added at the end counts as a change.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const editor::PageStart& x, const editor::PageStart& y) {
    return x.key == y.key && x.page == y.page && x.manual == y.manual;
  });
}

}  // namespace

nlohmann::json pageStartsJson(const std::vector<editor::PageStart>& starts) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& start : starts)
    list.push_back({{"key", start.key}, {"page", start.page}, {"manual", start.manual}});
  return nlohmann::json{{"starts", std::move(list)}};
}

PageView::PageView(App& app, std::function<bool()> enabled) : app_(app), enabled_(std::move(enabled)) {}

// The listener's lambda holds `this`, so it has to be removed here; an attached editor must still
// exist at this point.
PageView::~PageView() { attach(nullptr); }

void PageView::attach(editor::Editor* editor) {
  if (editor_ && listener_) editor_->removeListener(listener_);
  editor_ = editor;
  listener_ = 0;
  sent_.reset();
  if (!editor_) return;
  listener_ = editor_->addUpdateListener([this](const editor::Editor::UpdateInfo& info) {
    if (!info.documentChanged || info.tags.count(kSceneReorderTag)) return;
    requestCalculation();
  });
}

void PageView::requestCalculation() {
  // posted_ stays set until the task runs, so ten updates in a row post one task.
  if (posted_ || !enabled_()) return;
  posted_ = true;
  std::weak_ptr<bool> alive = alive_;
  // Posted: the batch of operations that asked is applied and answered first.
  app_.scheduler().post([this, alive] {
    // alive_ dies with the view, so a task that outlives it returns before touching a member.
    if (alive.expired()) return;
    posted_ = false;
    calculate();
  });
}

void PageView::calculate() {
  if (!editor_ || !enabled_()) return;
  std::vector<editor::PageStart> starts = editor::calculatePageStarts(editor_->document());
  if (sent_ && sameForTheView(*sent_, starts)) return;
  app_.emit(kPageStartsEvent, pageStartsJson(starts));
  sent_ = std::move(starts);
}

nlohmann::json PageView::currentStartsJson() {
  if (!editor_ || !enabled_()) {
    sent_.reset();
    return pageStartsJson({});
  }
  std::vector<editor::PageStart> starts = editor::calculatePageStarts(editor_->document());
  nlohmann::json out = pageStartsJson(starts);
  sent_ = std::move(starts);
  return out;
}

}  // namespace penlore::workspace
