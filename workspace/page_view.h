#pragma once
// The page view's page starts, computed from the open editor's document while the view is on and
// sent to the front end as "editor.pageStarts" events ({"starts": [{"key","page","manual"}]}) only
// when they changed. Every update that changed a block or text node asks for a calculation,
// except one tagged "scene-reorder"; a burst of updates (one editor.apply batch) is computed once,
// after the request that made it has been answered. While the view is off nothing is computed or
// sent. The front end reads the current starts (`currentStartsJson`) when it switches the view on
// or loads a document, which also makes them the ones it is known to have.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "editor/page_metrics.h"

namespace penlore::editor {
class Editor;
}

namespace penlore::workspace {

class App;

inline constexpr const char* kPageStartsEvent = "editor.pageStarts";

class PageView {
 public:
  // `enabled` tells whether the page view is on (the UI store's paginationEnabled).
  PageView(App& app, std::function<bool()> enabled);
  ~PageView();
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;

  // Follows `editor` (the open script's) from now on; null follows none. The front end reads the
  // starts of a new document when it loads it, so nothing is sent for the attachment itself.
  void attach(editor::Editor* editor);

  // {"starts": [...]} of the open document now (an empty list while off or with no document).
  nlohmann::json currentStartsJson();

 private:
  void requestCalculation();
  void calculate();

  App& app_;
  std::function<bool()> enabled_;
  editor::Editor* editor_ = nullptr;
  std::uint64_t listener_ = 0;
  bool posted_ = false;
  // What the front end was last given; nothing until it has read or been sent any.
  std::optional<std::vector<editor::PageStart>> sent_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The starts as the front end receives them.
nlohmann::json pageStartsJson(const std::vector<editor::PageStart>& starts);

}  // namespace penlore::workspace
