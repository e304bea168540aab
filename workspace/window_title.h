#pragma once
// The window title, as a message for the interface to render in its language: the active
// script's title followed by " / Penlore" in the script view, the view's page title
// (`pageTitles.<view>`) followed by " / Penlore" in any other view, and "Penlore" in the script
// view without an active script that has a title. WindowTitleFeed recomputes it whenever the
// view or the active script changes and sends it as a "window.title" event ({"title": message}).

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "store/observable.h"

namespace penlore::store {
class ScriptStore;
}

namespace penlore::workspace {

class App;
class UIStore;

// A message: [{"text": ...}] and [{"key": "pageTitles.trash"}, {"text": " / Penlore"}].
nlohmann::json windowTitle(std::string_view view, const std::optional<std::string>& activeScriptTitle);

class WindowTitleFeed {
 public:
  WindowTitleFeed(App& app, store::ScriptStore& scripts, UIStore& ui);
  ~WindowTitleFeed();
  WindowTitleFeed(const WindowTitleFeed&) = delete;
  WindowTitleFeed& operator=(const WindowTitleFeed&) = delete;

  const nlohmann::json& title() const;

 private:
  void update();

  App& app_;
  store::ScriptStore& scripts_;
  UIStore& ui_;
  struct Last;
  std::unique_ptr<Last> last_;
  store::Observable::ObserverId scriptsObserver_ = 0;
  store::Observable::ObserverId uiObserver_ = 0;
};

}  // namespace penlore::workspace
