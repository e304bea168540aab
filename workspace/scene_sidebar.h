#pragma once
// The scene sidebar's side of the core (store "SceneSidebarStore"): what the sidebar shows
// (`state`, `busy`, `sceneCount`, `activeSceneId`, and `items`, the displayed list in document
// order, filled only while a view watches it), and the operations on the open script's scenes:
// the drop rule and the reorder it starts, navigation to a scene, colours. It also keeps the
// active scene (while scroll sync is on) and sends the editor's scene decorations
// ("editor.sceneDecorations": margin numbers, outline colours) at load, 300 ms after the last
// change of the document and when the outline list changes.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/async.h"
#include "common/scheduler.h"
#include "editor/entity_calculator.h"
#include "editor/document.h"
#include "editor/scene_drop.h"
#include "store/observable.h"

namespace penlore::editor {
class Editor;
class SceneReorderPlugin;
}  // namespace penlore::editor

namespace penlore::workspace {

class App;
class ScriptSession;
class UIStore;
using Json = nlohmann::json;

inline constexpr common::Millis kSceneDecorationsDelay = 300;
inline constexpr common::Millis kActiveSceneStartDelay = 10;

// The displayed list: scenes and outline entries by documentOrder, outline entries left out
// while `showOutlines` is off; notes (comments by sceneId) under scenes while `showNotes` is on.
Json sceneSidebarItems(const std::vector<editor::SceneEntry>& scenes, const std::vector<editor::OutlineEntry>& outlines,
                       const Json& notes, bool showOutlines, bool showNotes);
// The same list as the drop rule sees it.
std::vector<editor::SidebarEntry> sidebarEntries(const std::vector<editor::SceneEntry>& scenes,
                                                 const std::vector<editor::OutlineEntry>& outlines, bool showOutlines);

class SceneSidebar : public store::Observable {
 public:
  SceneSidebar(App& app, ScriptSession& session, UIStore& ui);
  ~SceneSidebar();
  SceneSidebar(const SceneSidebar&) = delete;
  SceneSidebar& operator=(const SceneSidebar&) = delete;

  Json toJson(const Fields& fields = {}) const;

  // A view showing the list says so; items are kept and sent while at least one watches.
  void watch(bool watching);
  // [{id, index}] of the displayed items the scene may be dropped over.
  Json dropTargets(const std::string& sceneId) const;
  // Drops the scene over an item: {moved, fromIndex, toIndex}, answered once the move ran.
  void reorder(const std::string& sceneId, const std::string& overId, common::Completion<Json> done);
  // Puts the caret at the scene's heading: {key} of that heading, or null.
  Json navigate(const std::string& sceneId);
  // Sets (or, with none, removes) the colour of a scene or an outline entry.
  common::Status setColor(const std::string& kind, const std::string& id, const std::optional<std::string>& color);
  // {headingNumbers, outlineColors} of the open document.
  Json decorations() const;

 private:
  void editorChanged(editor::Editor* editor);
  void scriptStoreChanged(const Fields& fields);
  void uiChanged(const Fields& fields);
  void refresh(bool items);
  void set(const std::string& field, Json value, Fields& changed);
  void trackActiveScene();
  void sendDecorations(bool always);
  void runPendingReorder();
  void runPendingNavigation();

  App& app_;
  ScriptSession& session_;
  UIStore& ui_;
  std::unique_ptr<Json> values_;
  std::unique_ptr<Json> lastDecorations_;
  int watchers_ = 0;
  editor::Editor* editor_ = nullptr;
  std::unique_ptr<editor::SceneReorderPlugin> plugin_;
  std::optional<editor::NodeKey> navigatedTo_;
  common::Debouncer decorationsDebounce_;
  common::TimerId startTimer_ = 0;
  std::uint64_t updateListener_ = 0;
  std::uint64_t changeListener_ = 0;
  std::uint64_t scriptsObserver_ = 0;
  std::uint64_t uiObserver_ = 0;
  std::uint64_t editorObserver_ = 0;
  std::uint64_t forward_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace penlore::workspace
