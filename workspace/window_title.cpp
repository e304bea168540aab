/*
 * Builds the window title as a message and emits it when it differs from the last one. Store
 * observers trigger update, which reads both stores afresh and compares the result with last_.
 */
#include "workspace/window_title.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "store/script_store.h"
#include "workspace/app.h"
#include "workspace/ui_store.h"

namespace penlore::workspace {

namespace {

bool mentions(const store::Observable::Fields& fields, const char* name) {
  return std::find(fields.begin(), fields.end(), name) != fields.end();
}

}  // namespace

// View "script" with title "Pilot" gives one text part, "Pilot / Penlore"; an empty title counts
// as none.
Json windowTitle(std::string_view view, const std::optional<std::string>& activeScriptTitle) {
  if (view == "script") {
    if (activeScriptTitle && !activeScriptTitle->empty()) return Json::array({{{"text", *activeScriptTitle + " / Penlore"}}});
    return Json::array({{{"text", "Penlore"}}});
  }
  return Json::array({{{"key", "pageTitles." + std::string(view)}}, {{"text", " / Penlore"}}});
}

// Defined here because the header only forward-declares the JSON type and so cannot hold a value
// of it.
struct WindowTitleFeed::Last {
  Json title;
};

WindowTitleFeed::WindowTitleFeed(App& app, store::ScriptStore& scripts, UIStore& ui)
    : app_(app), scripts_(scripts), ui_(ui), last_(std::make_unique<Last>()) {
  // Starting from the plain title means construction emits nothing when that is already the right
  // one.
  last_->title = windowTitle("script", std::nullopt);
  update();
  scriptsObserver_ = scripts_.observe([this](const store::Observable::Fields& fields) {
    if (mentions(fields, "activeScript")) update();
  });
  uiObserver_ = ui_.observe([this](const store::Observable::Fields& fields) {
    if (mentions(fields, "currentView")) update();
  });
}

// Both stores must still exist here; their observers capture this object.
WindowTitleFeed::~WindowTitleFeed() {
  scripts_.unobserve(scriptsObserver_);
  ui_.unobserve(uiObserver_);
}

const Json& WindowTitleFeed::title() const { return last_->title; }

void WindowTitleFeed::update() {
  std::optional<std::string> scriptTitle;
  if (const Json& active = scripts_.activeScript(); active.is_object()) {
    if (auto found = active.find("title"); found != active.end() && found->is_string()) scriptTitle = found->get<std::string>();
  }
  Json title = windowTitle(ui_.currentView(), scriptTitle);
  // Edits to the active script that leave its title alone stop here.
  if (title == last_->title) return;
  // Stored before the event goes out, so title() already returns the new value to anyone handling
  // it.
  last_->title = std::move(title);
  app_.emit("window.title", Json{{"title", last_->title}});
}

}  // namespace penlore::workspace
