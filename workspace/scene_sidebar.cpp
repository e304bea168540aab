/*
 * Builds the list of scenes and outline entries a sidebar shows, and carries out drops, jumps and
 * colour changes on it. Changes in the script store, the UI store and the open editor arrive
 * through observers; refresh compares the outcome with the values last sent and notifies the
 * fields that differ. Drops and jumps take a detour: the public method puts a request in the
 * script store, whose notification comes back to scriptStoreChanged, and that runs it on the
 * editor. The answers given to callers therefore rely on the store notifying before its setter
 * returns.
 */
#include "workspace/scene_sidebar.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "editor/editor.h"
#include "editor/scene_colors.h"
#include "editor/scene_navigation.h"
#include "editor/scene_reorder.h"
#include "editor/scene_structure.h"
#include "store/script_integration.h"
#include "store/script_store.h"
#include "workspace/app.h"
#include "workspace/script_session.h"
#include "workspace/store_events.h"
#include "workspace/ui_store.h"

namespace penlore::workspace {

namespace {

using editor::OutlineEntry;
using editor::SceneEntry;

// What toJson gives when asked for no field in particular; the names match the keys values_ starts
// with in the constructor.
const store::Observable::Fields kAllFields = {"state", "busy", "sceneCount", "activeSceneId", "items"};

Json optionalJson(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

// A setting that holds no boolean counts as on, so a display is hidden only by an explicit false.
bool flag(const UIStore& ui, const char* field) {
  const Json& value = ui.value(field);
  return value.is_boolean() ? value.get<bool>() : true;
}

// Scenes and outline entries merged by documentOrder (scenes first on a tie, as extraction never
// gives one).
template <typename SceneFn, typename OutlineFn>
void inDocumentOrder(const std::vector<SceneEntry>& scenes, const std::vector<OutlineEntry>& outlines, bool showOutlines,
                     SceneFn onScene, OutlineFn onOutline) {
  // Pointers are sorted, so the caller's vectors keep their order and no entry is copied; they are
  // valid only while those vectors stay unchanged.
  std::vector<const SceneEntry*> s;
  for (const auto& scene : scenes) s.push_back(&scene);
  std::vector<const OutlineEntry*> o;
  // With outlines off the second list stays empty and the merge below simply walks the scenes.
  if (showOutlines)
    for (const auto& outline : outlines) o.push_back(&outline);
  auto byOrder = [](const auto* a, const auto* b) { return a->documentOrder < b->documentOrder; };
  std::stable_sort(s.begin(), s.end(), byOrder);
  std::stable_sort(o.begin(), o.end(), byOrder);
  std::size_t i = 0, j = 0;
  while (i < s.size() || j < o.size()) {
    // Scenes at orders 0 and 5 with outlines at 2 and 5 come out as scene 0, outline 2, scene 5,
    // outline 5: the <= is what puts the scene first at 5.
    if (j == o.size() || (i < s.size() && s[i]->documentOrder <= o[j]->documentOrder)) onScene(*s[i++]);
    else onOutline(*o[j++]);
  }
}

// Keeps the notes whose sceneId equals the given id, in their stored order. Anything but an array
// gives an empty list, and elements that are not objects are passed over.
Json sceneNotes(const Json& notes, const std::string& sceneId) {
  Json out = Json::array();
  if (!notes.is_array()) return out;
  for (const Json& note : notes) {
    if (!note.is_object() || note.value("sceneId", Json()) != Json(sceneId)) continue;
    std::optional<std::string> color;
    if (auto c = note.find("color"); c != note.end() && c->is_string()) color = c->get<std::string>();
    // A note whose colour is missing, not a string or not resolvable is shown yellow, so the view
    // is given a colour for each note.
    out.push_back(Json{{"id", note.value("id", "")},
                       {"content", note.value("content", "")},
                       {"color", editor::resolveSidebarColor(color).value_or("yellow")}});
  }
  return out;
}

}  // namespace

// Makes one JSON object per displayed entry, with `kind` telling the two shapes apart. It depends
// on its arguments alone, so refresh can build the list anew and compare it with the previous one.
Json sceneSidebarItems(const std::vector<SceneEntry>& scenes, const std::vector<OutlineEntry>& outlines,
                       const Json& notes, bool showOutlines, bool showNotes) {
  Json items = Json::array();
  inDocumentOrder(
      scenes, outlines, showOutlines,
      [&](const SceneEntry& scene) {
        editor::SceneTitleParts parts = editor::sceneTitleParts(scene.title);
        Json badges = Json::array();
        // Badges keep the order type, time, metadata; a part that is absent or empty leaves no gap
        // in the array.
        for (const auto* part : {&parts.type, &parts.time, &parts.metadata}) {
          if (*part && !(*part)->empty()) badges.push_back(**part);
        }
        Json characters = Json::array();
        for (const auto& c : scene.characters) {
          // An empty colour string becomes null, so the view has one form of "no colour" to test
          // for.
          characters.push_back(Json{{"id", c.id}, {"name", c.name}, {"color", c.color.empty() ? Json(nullptr) : Json(c.color)}});
        }
        items.push_back(Json{{"kind", "scene"},
                             {"id", scene.id},
                             {"number", scene.number},
                             {"location", parts.location},
                             {"badges", std::move(badges)},
                             {"excerpt", optionalJson(scene.excerpt)},
                             {"color", optionalJson(editor::resolveSidebarColor(scene.color))},
                             {"characters", std::move(characters)},
                             {"notes", showNotes ? sceneNotes(notes, scene.id) : Json::array()}});
      },
      [&](const OutlineEntry& outline) {
        items.push_back(Json{{"kind", "outline"},
                             {"id", outline.id},
                             {"level", outline.level},
                             {"title", outline.title},
                             {"color", optionalJson(editor::resolveSidebarColor(outline.color))}});
      });
  return items;
}

// Shares the merge with sceneSidebarItems, so an index in this list is the index of the same item
// on screen. The flag in each entry is true for a scene and false for an outline.
std::vector<editor::SidebarEntry> sidebarEntries(const std::vector<SceneEntry>& scenes,
                                                 const std::vector<OutlineEntry>& outlines, bool showOutlines) {
  std::vector<editor::SidebarEntry> entries;
  inDocumentOrder(
      scenes, outlines, showOutlines, [&](const SceneEntry& s) { entries.push_back({s.id, true}); },
      [&](const OutlineEntry& o) { entries.push_back({o.id, false}); });
  return entries;
}

// The observers only report later changes, so after they are registered the editor already open is
// taken over by hand and a first full refresh fills the values.
SceneSidebar::SceneSidebar(App& app, ScriptSession& session, UIStore& ui)
    : app_(app),
      session_(session),
      ui_(ui),
      values_(std::make_unique<Json>(Json{{"state", "noScript"},
                                          {"busy", false},
                                          {"sceneCount", 0},
                                          {"activeSceneId", nullptr},
                                          {"items", Json::array()}})),
      lastDecorations_(std::make_unique<Json>()),
      decorationsDebounce_(app.scheduler(), kSceneDecorationsDelay) {
  forward_ = forwardStore(app_, *this, "SceneSidebarStore", [this](const Fields& fields) { return toJson(fields); });
  scriptsObserver_ = session_.scripts().observe([this](const Fields& fields) { scriptStoreChanged(fields); });
  uiObserver_ = ui_.observe([this](const Fields& fields) { uiChanged(fields); });
  editorObserver_ = session_.observeEditor([this](editor::Editor* editor) { editorChanged(editor); });
  editorChanged(session_.editor());
  refresh(true);
}

// alive_ goes first, so a task still posted finds it expired and leaves this object alone. The
// observers are removed before editorChanged(nullptr), because that may clear the active scene in
// the store, which would otherwise call back into an object being destroyed.
SceneSidebar::~SceneSidebar() {
  alive_.reset();
  session_.scripts().unobserve(scriptsObserver_);
  ui_.unobserve(uiObserver_);
  unobserve(forward_);
  session_.unobserveEditor(editorObserver_);
  editorChanged(nullptr);
}

// An empty list of fields means all of them; a name that values_ does not hold is left out of the
// answer.
Json SceneSidebar::toJson(const Fields& fields) const {
  Json out = Json::object();
  for (const auto& field : fields.empty() ? kAllFields : fields) {
    if (values_->contains(field)) out[field] = (*values_)[field];
  }
  return out;
}

// Records a field as changed only when its value differs, which keeps a refresh that finds nothing
// new from listing any field.
void SceneSidebar::set(const std::string& field, Json value, Fields& changed) {
  if ((*values_)[field] == value) return;
  (*values_)[field] = std::move(value);
  changed.push_back(field);
}

// Recomputes the cheap fields each time and the item list only when asked. The state is chosen in
// order: loading wins over noScript, which wins over empty. A script with three outline entries
// and no scenes is "empty" while outlines are hidden and "items" once they are shown.
void SceneSidebar::refresh(bool items) {
  const store::ScriptStore& scripts = session_.scripts();
  const bool showOutlines = flag(ui_, "showOutlinesInSidebar");
  Fields changed;
  std::string state = "items";
  if (scripts.isLoadingScript()) state = "loading";
  else if (!scripts.activeScriptId()) state = "noScript";
  else if (scripts.scenes().empty() && (!showOutlines || scripts.outlines().empty())) state = "empty";
  set("state", state, changed);
  set("busy", scripts.isCalculatingEntities() || scripts.isSavingEntities(), changed);
  set("sceneCount", scripts.isLoadingScript() ? 0 : scripts.scenes().size(), changed);
  set("activeSceneId", optionalJson(scripts.activeSceneId()), changed);
  // A script being loaded changes its lists one by one: the items are made once, when it is loaded.
  if (items && !scripts.isLoadingScript()) {
    set("items",
        watchers_ > 0 ? sceneSidebarItems(scripts.scenes(), scripts.outlines(), scripts.notes(), showOutlines,
                                          flag(ui_, "showSceneNotes"))
                      : Json::array(),
        changed);
  }
  notify(changed);
}

// Requests are run inside the loop, as their field is met, and refresh follows once for the whole
// batch, so the values sent reflect what those requests did to the store.
void SceneSidebar::scriptStoreChanged(const Fields& fields) {
  bool items = false, lists = false;
  for (const auto& field : fields) {
    if (field == "scenes" || field == "outlines" || field == "notes" || field == "activeScriptId" ||
        field == "isLoadingScript")
      items = true;
    if (field == "scenes" || field == "activeScriptId") lists = true;
    if (field == "outlines") sendDecorations(false);
    if (field == "pendingSceneReorder") runPendingReorder();
    if (field == "targetSceneIdToScroll") runPendingNavigation();
  }
  refresh(items);
  // New scene ids after an extraction: the caret's scene is looked up again.
  if (lists && !(plugin_ && plugin_->running())) trackActiveScene();
}

// Turning scroll sync on looks the caret's scene up at once; turning it off clears the active
// scene, since trackActiveScene returns early from then on and would leave the old one marked.
void SceneSidebar::uiChanged(const Fields& fields) {
  bool items = false;
  for (const auto& field : fields) {
    if (field == "showOutlinesInSidebar" || field == "showSceneNotes") items = true;
    if (field == "scrollSyncEnabled") {
      if (flag(ui_, "scrollSyncEnabled")) trackActiveScene();
      else session_.scripts().setActiveSceneId(std::nullopt);
    }
  }
  if (items) refresh(true);
}

// Counts the watching views, never going below zero. With two views, one leaving takes the count
// from 2 to 1 and the items stay; the second leaving empties the list.
void SceneSidebar::watch(bool watching) {
  watchers_ = std::max(0, watchers_ + (watching ? 1 : -1));
  refresh(true);
}

// The indexes count outline entries too when they are shown: in scene A, outline O, scene B, the
// last has index 2, but index 1 with outlines hidden.
Json SceneSidebar::dropTargets(const std::string& sceneId) const {
  const auto& scripts = session_.scripts();
  auto entries = sidebarEntries(scripts.scenes(), scripts.outlines(), flag(ui_, "showOutlinesInSidebar"));
  Json out = Json::array();
  for (std::size_t index : editor::sceneDropTargets(entries, sceneId)) {
    out.push_back(Json{{"id", entries[index].id}, {"index", index}});
  }
  return out;
}

// Works out the drop on the displayed list and answers at once when there is none (null indexes)
// or when the scene would stay where it is. Otherwise the answer waits until the request has been
// run.
void SceneSidebar::reorder(const std::string& sceneId, const std::string& overId, common::Completion<Json> done) {
  const auto& scripts = session_.scripts();
  auto entries = sidebarEntries(scripts.scenes(), scripts.outlines(), flag(ui_, "showOutlinesInSidebar"));
  auto drop = editor::sceneDrop(entries, sceneId, overId);
  if (!drop) return done(Json{{"moved", false}, {"fromIndex", nullptr}, {"toIndex", nullptr}});
  Json answer = {{"moved", false}, {"fromIndex", drop->fromIndex}, {"toIndex", drop->toIndex}};
  if (drop->fromIndex == drop->toIndex) return done(std::move(answer));
  // The request is placed on the next turn of the loop, and the editor takes it from the store.
  std::weak_ptr<bool> alive = alive_;
  app_.scheduler().post([this, alive, answer = std::move(answer), done = std::move(done)]() mutable {
    // The caller is answered even when the sidebar is gone, with moved still false and no member
    // touched.
    if (alive.expired()) return done(std::move(answer));
    const editor::Editor* before = editor_;
    const std::uint64_t version = editor_ ? editor_->version() : 0;
    session_.scripts().setPendingSceneReorder(Json{{"fromIndex", answer["fromIndex"]}, {"toIndex", answer["toIndex"]}});
    // Setting the request runs the plugin before returning, so a document version that went from
    // 41 to 42 means the move was made. An unchanged version, no editor, or a different editor
    // than before gives false.
    answer["moved"] = editor_ && editor_ == before && editor_->version() != version;
    done(std::move(answer));
  });
}

// Hands the stored request to the plugin. Without a plugin it stays in the store; a null request,
// which is what clearing one leaves, ends here, so the notification caused by clearing does not
// loop.
void SceneSidebar::runPendingReorder() {
  const Json& request = session_.scripts().pendingSceneReorder();
  if (!plugin_ || !request.is_object()) return;
  const Json& from = request.value("fromIndex", Json());
  const Json& to = request.value("toIndex", Json());
  // Both indexes must be unsigned numbers; a request with a missing or negative one is cleared
  // without being run.
  if (!from.is_number_unsigned() || !to.is_number_unsigned()) {
    session_.scripts().setPendingSceneReorder(nullptr);
    return;
  }
  plugin_->run(from.get<std::size_t>(), to.get<std::size_t>());
}

// Resets the last result, then sets the target; runPendingNavigation fills navigatedTo_ during
// that call. Null means that no heading was reached or that no editor is open.
Json SceneSidebar::navigate(const std::string& sceneId) {
  navigatedTo_.reset();
  session_.scripts().setTargetSceneIdToScroll(sceneId);
  if (!navigatedTo_) return nullptr;
  return Json{{"key", *navigatedTo_}};
}

void SceneSidebar::runPendingNavigation() {
  const auto& target = session_.scripts().targetSceneIdToScroll();
  if (!target) return;
  if (!editor_) return session_.scripts().setTargetSceneIdToScroll(std::nullopt);  // nothing to scroll
  // Copied out of the store first, so the lookup does not depend on the stored target staying as
  // it is while the caret moves.
  const std::string sceneId = *target;
  navigatedTo_ = editor::navigateToScene(*editor_, session_.scripts().scenes(), sceneId);
  // Clearing the target lets the same scene be asked for again. It notifies once more, and that
  // nested call stops at the empty target above.
  session_.scripts().setTargetSceneIdToScroll(std::nullopt);
}

// Checks the colour, the kind and the id before changing anything, so a failure leaves the store
// as it was. Then the store is updated, which refreshes the sidebar through its observer, and the
// database write follows.
common::Status SceneSidebar::setColor(const std::string& kind, const std::string& id,
                                      const std::optional<std::string>& color) {
  if (color && !editor::isSceneColorName(*color)) return common::Status::failure("Unknown colour: " + *color);
  auto& scripts = session_.scripts();
  const Json value = optionalJson(color);
  if (kind == "scene") {
    if (!scripts.getSceneById(id)) return common::Status::failure("Scene not found");
    scripts.updateScene(id, Json{{"color", value}});
  } else if (kind == "outline") {
    if (!scripts.getOutlineById(id)) return common::Status::failure("Outline not found");
    scripts.updateOutline(id, Json{{"color", value}});
  } else {
    return common::Status::failure("kind must be \"scene\" or \"outline\"");
  }
  // A failed write is logged; the store keeps the colour.
  (void)session_.integration().saveEntityColor(kind, id, color);
  return common::Status::success();
}

// Computed afresh from the document and the stored outline entries; each decoration is a
// two-element array of node key and value. Without an editor both lists are empty.
Json SceneSidebar::decorations() const {
  if (!editor_) return Json{{"headingNumbers", Json::array()}, {"outlineColors", Json::array()}};
  editor::SceneDecorations d = editor::sceneDecorations(editor_->document(), session_.scripts().outlines());
  Json numbers = Json::array();
  for (const auto& [key, number] : d.headingNumbers) numbers.push_back(Json::array({key, number}));
  Json colors = Json::array();
  for (const auto& [key, color] : d.outlineColors) colors.push_back(Json::array({key, color}));
  return Json{{"headingNumbers", std::move(numbers)}, {"outlineColors", std::move(colors)}};
}

// Drops a result equal to the one last sent, so typing that moves no number and no colour emits
// nothing. `always` skips that comparison for a newly opened document.
void SceneSidebar::sendDecorations(bool always) {
  if (!editor_) return;
  Json current = decorations();
  if (!always && current == *lastDecorations_) return;
  *lastDecorations_ = current;
  app_.emit("editor.sceneDecorations", current);
}

// Finds the scene the caret is in and stores its id, or none when the caret belongs to no scene.
// It does nothing while scroll sync is off.
void SceneSidebar::trackActiveScene() {
  if (!editor_ || !flag(ui_, "scrollSyncEnabled")) return;
  auto& scripts = session_.scripts();
  const editor::Selection& selection = editor_->selection();
  // A range counts by its anchor, the end where it was started, and a selected node by itself;
  // with neither, the first block stands in.
  std::size_t block = 0;
  if (selection.isRange()) block = selection.anchor.block;
  else if (selection.isNode()) block = selection.node;
  auto position = editor::activeScenePosition(editor_->document(), block, scripts.scenes().size());
  std::optional<std::string> id;
  if (position) id = scripts.scenes()[*position].id;
  // The store is written only on a real change, as this runs after nearly every editor update.
  if (id != scripts.activeSceneId()) scripts.setActiveSceneId(id);
}

// Moves the sidebar from one editor to another, or to none. Listeners, timer, debounce and plugin
// of the old editor go before editor_ is replaced, because the plugin holds a reference to that
// editor.
void SceneSidebar::editorChanged(editor::Editor* editor) {
  // The editor handed over before may already be gone; its listeners went with it.
  if (editor_ && editor_ == session_.editor()) {
    // Reached when the session calls with null before it replaces its editor: the old one is then
    // still the session's own and can be asked to drop the listeners.
    editor_->removeListener(updateListener_);
    editor_->removeListener(changeListener_);
  }
  if (startTimer_) app_.scheduler().cancel(startTimer_);
  startTimer_ = 0;
  decorationsDebounce_.cancel();
  plugin_.reset();
  editor_ = editor;
  if (!editor_) {
    // The caret's scene went with the editor.
    if (session_.scripts().activeSceneId()) session_.scripts().setActiveSceneId(std::nullopt);
    return;
  }

  // The plugin reaches the stores only through these hooks. What it writes to the script store
  // comes back through scriptStoreChanged like any other change.
  editor::SceneReorderPlugin::Hooks hooks;
  auto& scripts = session_.scripts();
  hooks.scenes = [&scripts]() -> const std::vector<SceneEntry>& { return scripts.scenes(); };
  hooks.outlines = [&scripts]() -> const std::vector<OutlineEntry>& { return scripts.outlines(); };
  hooks.reorderScenes = [&scripts](std::vector<SceneEntry> s) { scripts.reorderScenes(std::move(s)); };
  hooks.setOutlines = [&scripts](std::vector<OutlineEntry> o) { scripts.setOutlines(std::move(o)); };
  hooks.saveReorderedScenes = [this](const std::vector<SceneEntry>& s) {
    session_.integration().saveReorderedScenes(session_.activeScriptId(), s);
  };
  hooks.clearRequest = [&scripts] { scripts.setPendingSceneReorder(nullptr); };
  hooks.focus = [this] { app_.emit("editor.focus", Json::object()); };
  plugin_ = std::make_unique<editor::SceneReorderPlugin>(*editor_, std::move(hooks));

  updateListener_ = editor_->addUpdateListener([this](const editor::Editor::UpdateInfo& info) {
    // Updates made by a reorder carry this tag and are skipped, since the scene list may not match
    // the document yet.
    if (!info.tags.count("scene-reorder")) trackActiveScene();
  });
  changeListener_ = editor_->addChangeListener([this](const editor::Document&, const std::set<std::string>&) {
    decorationsDebounce_.schedule([this] { sendDecorations(false); });
  });
  std::weak_ptr<bool> alive = alive_;
  startTimer_ = app_.scheduler().after(kActiveSceneStartDelay, [this, alive] {
    if (alive.expired()) return;
    // The timer has fired, so the id is forgotten; otherwise the next editorChanged would cancel
    // an id no longer in use.
    startTimer_ = 0;
    trackActiveScene();
  });
  // Sent even if equal to the last one, because it now belongs to a different document.
  sendDecorations(true);
}

}  // namespace penlore::workspace
