/*
 * Holds the workspace's view state as one JSON object and keeps part of it in a per-user
 * preferences record. A field table gives the initial value of each field and how it is stored;
 * construction, saving, loading and the editor reset all work from it. Setters go through
 * change(), which merges the values, notifies observers and, when asked to store, calls
 * writePreferences(). That write does nothing until a user is set and preferencesLoaded is true.
 * Tree-order edits first wait as text in State, until a timer or flushUIOrder() hands them to
 * setUIOrder().
 */
#include "workspace/ui_store.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string_view>

#include "common/log.h"
#include "store/database.h"
#include "store/field_values.h"
#include "store/record_service.h"

namespace penlore::workspace {

namespace {

using Json = nlohmann::json;

// How a stored field reads back when the record lacks it.
enum class Stored { No, List, FlagTrue, FlagFalse, Width, Text };

// One row of the field table. Saving and loading test storedAs, not the kind, so storedAs has to
// be null exactly where the kind is Stored::No. For flags, the initial value has to agree with
// FlagTrue or FlagFalse, because readStored takes its fallback from the kind.
struct FieldRule {
  const char* name;
  Json initial;
  Stored stored;
  const char* storedAs;  // the preferences field; null when not stored
};

// A new row is enough to have a field initialised, listed in allFields() and, given a storedAs
// name, saved and loaded. The field and its record key may differ: openProjects is stored as
// openProjectIds, privateOpen as privateSectionOpen. A Width row is clamped on loading through its
// entry in uiFieldBounds().
const std::vector<FieldRule>& fieldTable() {
  static const std::vector<FieldRule> table = {
      {"currentView", "script", Stored::No, nullptr},
      {"showMainSidebar", true, Stored::FlagTrue, "showMainSidebar"},
      {"showSceneSidebar", true, Stored::FlagTrue, "showSceneSidebar"},
      {"showHistoryPanel", false, Stored::No, nullptr},
      {"mobileMainSidebarOpen", false, Stored::No, nullptr},
      {"mobileSceneSidebarOpen", false, Stored::No, nullptr},
      {"mobileHistoryPanelOpen", false, Stored::No, nullptr},
      {"showNewProjectDialog", false, Stored::No, nullptr},
      {"showNewScriptDialog", false, Stored::No, nullptr},
      {"newScriptTargetProjectId", nullptr, Stored::No, nullptr},
      {"showRenameDialog", false, Stored::No, nullptr},
      {"renameDialogData", nullptr, Stored::No, nullptr},
      {"mainSidebarWidth", kDefaultMainSidebarWidth, Stored::Width, "mainSidebarWidth"},
      {"sceneSidebarWidth", kDefaultSceneSidebarWidth, Stored::Width, "sceneSidebarWidth"},
      {"scrollSyncEnabled", true, Stored::FlagTrue, "scrollSyncEnabled"},
      {"showSceneNotes", true, Stored::FlagTrue, "showSceneNotes"},
      {"showOutlinesInSidebar", true, Stored::FlagTrue, "showOutlinesInSidebar"},
      {"focusModeEnabled", false, Stored::FlagFalse, "focusModeEnabled"},
      {"paginationEnabled", false, Stored::FlagFalse, "paginationEnabled"},
      {"commentingModeEnabled", false, Stored::FlagFalse, "commentingModeEnabled"},
      {"outlineVisible", true, Stored::FlagTrue, "outlineVisible"},
      {"editorFontSize", kDefaultEditorFontSize, Stored::Width, "editorFontSize"},
      {"lockScriptToolbar", true, Stored::FlagTrue, "lockScriptToolbar"},
      {"isToolbarLocked", false, Stored::No, nullptr},
      {"openProjects", Json::array(), Stored::List, "openProjectIds"},
      {"openScripts", Json::array(), Stored::List, "openScriptIds"},
      {"openScenes", Json::array(), Stored::List, "openSceneIds"},
      {"openCharacters", Json::array(), Stored::List, "openCharacterIds"},
      {"openLocations", Json::array(), Stored::List, "openLocationIds"},
      {"openProps", Json::array(), Stored::List, "openPropIds"},
      {"privateOpen", true, Stored::FlagTrue, "privateSectionOpen"},
      {"publicOpen", true, Stored::FlagTrue, "publicSectionOpen"},
      {"currentUserId", nullptr, Stored::No, nullptr},
      {"lastActiveScriptId", nullptr, Stored::No, nullptr},  // read from activeScriptId
      {"preferencesLoaded", false, Stored::No, nullptr},
      {"entityViewerScriptId", nullptr, Stored::No, nullptr},
      {"projectViewerId", nullptr, Stored::No, nullptr},
      {"settingsTab", "editor", Stored::No, nullptr},
      {"uiOrder", nullptr, Stored::Text, "uiOrder"},
  };
  return table;
}

// value() returns a reference, so an unknown field name needs a null that outlives the call.
const Json kNull = nullptr;
const char* const kDrawers[] = {"mobileMainSidebarOpen", "mobileSceneSidebarOpen", "mobileHistoryPanelOpen"};

std::optional<std::string> optionalText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return std::nullopt;
}

Json textOrNull(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// A stored value as the store reads it: lists of strings, flags, widths (0 counts as absent),
// texts; anything else takes the field's default.
Json readStored(const FieldRule& field, const Json& record) {
  // The key is looked up before the kind is examined, so callers have to skip rows whose storedAs
  // is null.
  auto found = record.find(field.storedAs);
  const bool present = found != record.end();
  switch (field.stored) {
    case Stored::List: {
      Json list = Json::array();
      if (present && found->is_array()) {
        // Entries are filtered one by one, so a bad one does not cost the whole list: ["a", 3,
        // "b"] reads as ["a", "b"].
        for (const Json& id : *found) {
          if (id.is_string()) list.push_back(id);
        }
      }
      return list;
    }
    case Stored::FlagTrue:
    case Stored::FlagFalse:
      if (present && found->is_boolean()) return *found;
      return field.stored == Stored::FlagTrue;
    case Stored::Width:
      // The type test has to come first, because get<double>() throws on a value such as a string.
      if (present && found->is_number() && std::isfinite(found->get<double>()) && found->get<double>() != 0) {
        return *found;
      }
      return field.initial;
    case Stored::Text:
      return present && found->is_string() ? *found : Json(nullptr);
    case Stored::No:
      break;
  }
  return field.initial;
}

Json emptyOrder() {
  return Json{{"privateProjects", Json::array()}, {"publicProjects", Json::array()}, {"scripts", Json::object()}};
}

// The tree order held in `text`: missing or mistyped members read as empty.
Json parseOrder(const std::optional<std::string>& text) {
  // The result is built up from the empty order, so callers can count on two arrays and an object
  // being there. Members of the parsed text other than these three are not carried over, and the
  // next write of the order leaves them out.
  Json order = emptyOrder();
  if (!text) return order;
  // With exceptions turned off, malformed text gives a discarded value, which is not an object and
  // so ends in the empty order.
  Json parsed = Json::parse(*text, nullptr, false);
  if (!parsed.is_object()) return order;
  for (const char* section : {"privateProjects", "publicProjects"}) {
    if (auto found = parsed.find(section); found != parsed.end() && found->is_array()) order[section] = *found;
  }
  if (auto found = parsed.find("scripts"); found != parsed.end() && found->is_object()) order["scripts"] = *found;
  return order;
}

// Any section name other than "private" selects the public list.
const char* sectionList(const std::string& section) {
  return section == "private" ? "privateProjects" : "publicProjects";
}

// Removes every copy of the id, so a list that came in with duplicates ends up without it.
void removeId(Json& list, const std::string& id) {
  if (!list.is_array()) return;
  list.erase(std::remove(list.begin(), list.end(), Json(id)), list.end());
}

// Adds the id at the end unless it is already there, leaving its position alone in that case. A
// value that is not an array is replaced first; this covers the null that operator[] creates for a
// project with no script list yet.
void appendId(Json& list, const std::string& id) {
  if (!list.is_array()) list = Json::array();
  if (std::find(list.begin(), list.end(), Json(id)) == list.end()) list.push_back(id);
}

Json idList(const UIStore::Ids& ids) { return Json(ids); }

// Whether writing `record` would leave `stored` as it is (a null value means "absent").
bool sameAsStored(const Json& record, const Json& stored) {
  // Only the keys of `record` are compared, so extra keys in `stored` do not count as a
  // difference. A null uiOrder matches a stored record without that key, but not one that holds a
  // text, since the save would remove it.
  for (auto it = record.begin(); it != record.end(); ++it) {
    auto found = stored.find(it.key());
    if (it->is_null() ? found != stored.end() : (found == stored.end() || *found != *it)) return false;
  }
  return true;
}

// Names are compared as text, since comparing the char pointers would compare addresses. A name
// without bounds is a programming error and throws, as an unknown name does in ruleOf.
const FieldBounds& boundsOf(const char* field) {
  for (const auto& bounds : uiFieldBounds()) {
    if (std::string_view(bounds.field) == field) return bounds;
  }
  throw std::logic_error(std::string("no bounds for ") + field);
}

const FieldRule& ruleOf(const char* field) {
  for (const auto& rule : fieldTable()) {
    if (std::string_view(rule.name) == field) return rule;
  }
  throw std::logic_error(std::string("no field ") + field);
}

// A bounded field's value: within its bounds; a value that is not a number takes the initial one.
Json bounded(const char* field, double value) {
  // NaN and infinities are caught before the clamp, since a NaN would pass through std::clamp
  // unchanged. For mainSidebarWidth, 30 gives 20, 5 gives 8 and NaN gives the initial 13.
  if (!std::isfinite(value)) return ruleOf(field).initial;
  const FieldBounds& bounds = boundsOf(field);
  return std::clamp(value, bounds.min, bounds.max);
}

// What Reset to Defaults in the editor settings puts back, in the order the settings list them.
const char* const kEditorSettings[] = {"editorFontSize",       "paginationEnabled",     "outlineVisible",
                                       "focusModeEnabled",     "commentingModeEnabled", "scrollSyncEnabled",
                                       "showSceneNotes",       "showOutlinesInSidebar", "lockScriptToolbar"};

}  // namespace

// The mutable state behind UIStore. While pendingOrder is set it is newer than the uiOrder in
// `values`, and getUIOrderObject prefers it.
struct UIStore::State {
  Json values = Json::object();
  std::optional<std::string> pendingOrder;  // waiting for its delayed write
  // 0 means that no timer is running.
  common::TimerId orderTimer = 0;
  // The timer callback keeps a weak reference to this flag, so it can tell that the store is gone
  // before touching `this`.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

// Every field named here also needs a Width row in the field table: loadPreferencesFromDB reads
// these values as numbers, and bounded() takes the fallback for a non-finite value from that row.
const std::vector<FieldBounds>& uiFieldBounds() {
  static const std::vector<FieldBounds> bounds = {
      {"editorFontSize", kMinEditorFontSize, kMaxEditorFontSize},
      {"mainSidebarWidth", 8, 20},
      {"sceneSidebarWidth", 8, 25},
  };
  return bounds;
}

// setSettingsTab does not check its argument against this list.
const std::vector<std::string>& settingsTabs() {
  static const std::vector<std::string> tabs = {"editor", "backup", "shortcuts", "profile"};
  return tabs;
}

// The navigation methods take the view name as given and do not look it up here.
const std::vector<std::string>& workspaceViews() {
  static const std::vector<std::string> views = {"script", "trash", "settings", "favorites",
                                                 "scenes", "characters", "locations", "project"};
  return views;
}

// All fields exist from here on, so currentView() and the toggles can read them before any
// preferences are loaded.
UIStore::UIStore(common::Scheduler& scheduler, store::RecordService& records, Hooks hooks)
    : scheduler_(scheduler), records_(records), hooks_(std::move(hooks)), state_(std::make_unique<State>()) {
  for (const auto& field : fieldTable()) state_->values[field.name] = field.initial;
}

// Cancels a waiting tree-order write without running it. An owner that wants to keep the last
// order has to call flushUIOrder() before destroying the store.
UIStore::~UIStore() {
  *state_->alive = false;
  if (state_->orderTimer) scheduler_.cancel(state_->orderTimer);
}

const store::Observable::Fields& UIStore::allFields() {
  static const Fields names = [] {
    Fields out;
    for (const auto& field : fieldTable()) out.emplace_back(field.name);
    return out;
  }();
  return names;
}

Json UIStore::initialValues() {
  Json values = Json::object();
  for (const auto& field : fieldTable()) values[field.name] = field.initial;
  return values;
}

Json UIStore::toJson(const Fields& fields) const { return store::pickFields(state_->values, fields, allFields()); }

// The reference points into the live state. Copy the value before working out a changed one from
// it, as toggleInList does.
const Json& UIStore::value(const std::string& field) const {
  auto found = state_->values.find(field);
  return found != state_->values.end() ? *found : kNull;
}

// get_ref throws if the field is not a string. That holds because the initial value is "script"
// and the navigation methods write strings.
const std::string& UIStore::currentView() const { return state_->values["currentView"].get_ref<const std::string&>(); }
std::optional<std::string> UIStore::currentUserId() const { return optionalText(value("currentUserId")); }
std::optional<std::string> UIStore::lastActiveScriptId() const { return optionalText(value("lastActiveScriptId")); }
std::optional<std::string> UIStore::uiOrder() const { return optionalText(value("uiOrder")); }
bool UIStore::preferencesLoaded() const { return value("preferencesLoaded") == true; }

// The single way in for field changes. Fields passed together reach observers in one notification,
// so values that belong together should go in one call. The write comes last and reads the state
// afresh rather than using `values`, so it stores the whole set of preferences as it stands after
// the notification.
void UIStore::change(const Json& values, bool store) {
  notify(store::assignFields(state_->values, values));
  if (store) writePreferences();
}

// Panels and layout.

void UIStore::setShowMainSidebar(bool show) { change({{"showMainSidebar", show}}, true); }
void UIStore::setShowSceneSidebar(bool show) { change({{"showSceneSidebar", show}}, true); }
// The value is clamped before it enters the state, so observers and the stored record see the same
// width: a request for 50 is shown and saved as 20.
void UIStore::setMainSidebarWidth(double width) { change({{"mainSidebarWidth", bounded("mainSidebarWidth", width)}}, true); }
void UIStore::setSceneSidebarWidth(double width) {
  change({{"sceneSidebarWidth", bounded("sceneSidebarWidth", width)}}, true);
}
void UIStore::setLayout(bool showMain, bool showScene) {
  change({{"showMainSidebar", showMain}, {"showSceneSidebar", showScene}}, true);
}
void UIStore::setMinimalLayout() {
  // With one sidebar shown and the other hidden, anyShown is true and both end up hidden; the next
  // call shows both.
  const bool anyShown = value("showMainSidebar") == true || value("showSceneSidebar") == true;
  setLayout(!anyShown, !anyShown);
}
void UIStore::toggleHistoryPanel() { change({{"showHistoryPanel", value("showHistoryPanel") != true}}, false); }
void UIStore::openHistoryDrawer() {
  change({{"showHistoryPanel", value("showHistoryPanel") != true}, {"mobileHistoryPanelOpen", true}}, false);
}
// Setting the stored preference also drops the unstored isToolbarLocked, in the same notification.
void UIStore::setLockScriptToolbar(bool locked) {
  change({{"lockScriptToolbar", locked}, {"isToolbarLocked", false}}, true);
}
void UIStore::setToolbarLocked(bool locked) { change({{"isToolbarLocked", locked}}, false); }
void UIStore::setMobileMainSidebarOpen(bool open) { change({{"mobileMainSidebarOpen", open}}, false); }
void UIStore::setMobileSceneSidebarOpen(bool open) { change({{"mobileSceneSidebarOpen", open}}, false); }
void UIStore::setMobileHistoryPanelOpen(bool open) { change({{"mobileHistoryPanelOpen", open}}, false); }

// Editor modes.

void UIStore::setFocusModeEnabled(bool enabled) { change({{"focusModeEnabled", enabled}}, true); }
// The toggles compare with true and go through their setter, so a toggle stores the preference
// just as setting it does.
void UIStore::toggleFocusMode() { setFocusModeEnabled(value("focusModeEnabled") != true); }
void UIStore::setPaginationEnabled(bool enabled) { change({{"paginationEnabled", enabled}}, true); }
void UIStore::togglePagination() { setPaginationEnabled(value("paginationEnabled") != true); }
void UIStore::setCommentingModeEnabled(bool enabled) { change({{"commentingModeEnabled", enabled}}, true); }
void UIStore::toggleCommentingMode() { setCommentingModeEnabled(value("commentingModeEnabled") != true); }
void UIStore::setOutlineVisible(bool visible) { change({{"outlineVisible", visible}}, true); }
void UIStore::toggleOutlineVisible() { setOutlineVisible(value("outlineVisible") != true); }
void UIStore::setScrollSyncEnabled(bool enabled) { change({{"scrollSyncEnabled", enabled}}, true); }
void UIStore::toggleScrollSync() { setScrollSyncEnabled(value("scrollSyncEnabled") != true); }
void UIStore::setShowSceneNotes(bool show) { change({{"showSceneNotes", show}}, true); }
void UIStore::toggleShowSceneNotes() { setShowSceneNotes(value("showSceneNotes") != true); }
void UIStore::setShowOutlinesInSidebar(bool show) { change({{"showOutlinesInSidebar", show}}, true); }
void UIStore::toggleShowOutlinesInSidebar() { setShowOutlinesInSidebar(value("showOutlinesInSidebar") != true); }
void UIStore::setEditorFontSize(double size) { change({{"editorFontSize", bounded("editorFontSize", size)}}, true); }

void UIStore::resetEditorSettings() {
  Json values = Json::object();
  // The values come from the field table, so a default changed there is what the reset puts back.
  // A name missing from the table would throw before anything is changed.
  for (const char* field : kEditorSettings) values[field] = ruleOf(field).initial;
  values["isToolbarLocked"] = false;  // as any change of the toolbar lock does
  change(values, true);
}

// Tree expansion.

void UIStore::toggleInList(const char* field, const std::string& id) {
  // Works on a copy, so that the state changes only through change(). Toggling "a" in ["a", "b"]
  // gives ["b"]; toggling it again gives ["b", "a"], as a reopened node goes to the end.
  Json list = value(field);
  if (std::find(list.begin(), list.end(), Json(id)) != list.end()) {
    removeId(list, id);
  } else {
    list.push_back(id);
  }
  change({{field, std::move(list)}}, true);
}

void UIStore::toggleProject(const std::string& id) { toggleInList("openProjects", id); }
void UIStore::toggleScript(const std::string& id) { toggleInList("openScripts", id); }
void UIStore::toggleScenes(const std::string& id) { toggleInList("openScenes", id); }
void UIStore::toggleCharacters(const std::string& id) { toggleInList("openCharacters", id); }
void UIStore::toggleLocations(const std::string& id) { toggleInList("openLocations", id); }
void UIStore::toggleProps(const std::string& id) { toggleInList("openProps", id); }
void UIStore::setPrivateOpen(bool open) { change({{"privateOpen", open}}, true); }
void UIStore::setPublicOpen(bool open) { change({{"publicOpen", open}}, true); }

// Navigation.

namespace {
// Adds the closed drawers to the navigation's own values, so that the view and the drawers change
// in one notification.
Json withDrawersClosed(Json values) {
  for (const char* drawer : kDrawers) values[drawer] = false;
  return values;
}
}  // namespace

void UIStore::navigateTo(const std::string& view) {
  // Asking for the view already shown does nothing at all: no hook runs and the drawers stay as
  // they are.
  if (view == currentView()) return;
  // The hook runs before the change, so it still finds the old view in currentView().
  if (view != "script" && hooks_.clearActiveScript) hooks_.clearActiveScript();
  change(withDrawersClosed({{"currentView", view}}), false);
}

// Has no early return for the current view, so the same view can be opened again for another
// script. Unlike navigateTo, it does not call clearActiveScript.
void UIStore::navigateToEntityViewer(const std::string& view, const std::string& scriptId) {
  change(withDrawersClosed({{"currentView", view}, {"entityViewerScriptId", scriptId}}), false);
}

void UIStore::navigateToProject(const std::string& projectId) {
  change(withDrawersClosed({{"currentView", "project"}, {"projectViewerId", projectId}}), false);
}

void UIStore::navigateToScript() { change(withDrawersClosed({{"currentView", "script"}}), false); }

// Dialogs.

void UIStore::setShowNewProjectDialog(bool show) { change({{"showNewProjectDialog", show}}, false); }
// The target project is cleared on opening as well as on closing, so a project left by
// openNewScriptDialog cannot carry over into a dialog opened without one.
void UIStore::setShowNewScriptDialog(bool show) {
  change({{"showNewScriptDialog", show}, {"newScriptTargetProjectId", nullptr}}, false);
}
void UIStore::openNewScriptDialog(const std::optional<std::string>& projectId) {
  change({{"showNewScriptDialog", true}, {"newScriptTargetProjectId", textOrNull(projectId)}}, false);
}
// The data is kept only while the dialog is shown; on closing, the argument is ignored and null is
// stored.
void UIStore::setShowRenameDialog(bool show, const Json& data) {
  change({{"showRenameDialog", show}, {"renameDialogData", show ? data : Json(nullptr)}}, false);
}
void UIStore::setSettingsTab(const std::string& tab) { change({{"settingsTab", tab}}, false); }

// Tree order.

void UIStore::setUIOrder(const std::optional<std::string>& text) {
  // The latest order wins over one still waiting.
  if (state_->orderTimer) scheduler_.cancel(state_->orderTimer);
  state_->orderTimer = 0;
  // Has to be cleared before the change: getUIOrderObject prefers a waiting order, so observers
  // would otherwise read the old one instead of `text`.
  state_->pendingOrder.reset();
  change({{"uiOrder", textOrNull(text)}}, true);
}

// Each call replaces the waiting text and restarts the delay: calls at 0, 100 and 200 ms lead to
// one write at about 500 ms. Until then uiOrder() still gives the previous order and observers are
// not notified, while getUIOrderObject() already gives the new one.
void UIStore::setUIOrderDebounced(const std::string& text) {
  state_->pendingOrder = text;
  if (state_->orderTimer) scheduler_.cancel(state_->orderTimer);
  std::weak_ptr<bool> alive = state_->alive;
  state_->orderTimer = scheduler_.after(kUIOrderWriteDelayMs, [this, alive] {
    if (alive.expired() || !*alive.lock()) return;
    // This timer has fired, so its id is forgotten before the flush; setUIOrder would otherwise
    // try to cancel it.
    state_->orderTimer = 0;
    flushUIOrder();
  });
}

// Does nothing when no order is waiting, so it can be called at any time. Called ahead of the
// timer, it also ends the timer, because setUIOrder cancels it.
void UIStore::flushUIOrder() {
  if (!state_->pendingOrder) return;
  const std::optional<std::string> order = state_->pendingOrder;  // setUIOrder clears the waiting one
  setUIOrder(order);
}

Json UIStore::getUIOrderObject() const {
  return parseOrder(state_->pendingOrder ? state_->pendingOrder : uiOrder());
}

// The tree-order edits below read getUIOrderObject(), change the copy and hand it over here.
// Because that read includes the waiting text, quick edits add up: adding project "p1" and then
// script "s1" to it within the delay gives one write holding both.
void UIStore::writeOrder(const Json& order) { setUIOrderDebounced(order.dump()); }

// Replaces one section's list and leaves the other alone; a project that changes section needs
// both lists updated.
void UIStore::updateProjectOrder(const std::string& section, const Ids& ids) {
  Json order = getUIOrderObject();
  order[sectionList(section)] = idList(ids);
  writeOrder(order);
}

void UIStore::updateScriptOrder(const std::string& projectId, const Ids& ids) {
  Json order = getUIOrderObject();
  // parseOrder guarantees that "scripts" is an object, which indexing by project id needs; a
  // project not yet listed gets its entry here.
  order["scripts"][projectId] = idList(ids);
  writeOrder(order);
}

// Both lists go into one order, so the script is never written as missing from both projects or
// present in both through a half-finished move. If the two project ids are equal, toIds wins. An
// emptied source project keeps an empty list.
void UIStore::moveScriptBetweenProjects(const std::string& fromProjectId, const Ids& fromIds,
                                        const std::string& toProjectId, const Ids& toIds) {
  Json order = getUIOrderObject();
  order["scripts"][fromProjectId] = idList(fromIds);
  order["scripts"][toProjectId] = idList(toIds);
  writeOrder(order);
}

void UIStore::addProjectToOrder(const std::string& section, const std::string& projectId) {
  Json order = getUIOrderObject();
  appendId(order[sectionList(section)], projectId);
  writeOrder(order);
}

void UIStore::addScriptToOrder(const std::string& projectId, const std::string& scriptId) {
  Json order = getUIOrderObject();
  appendId(order["scripts"][projectId], scriptId);
  writeOrder(order);
}

// The caller does not say which section holds the project, so it is removed from both, along with
// its script list. Ids that are not there are no error.
void UIStore::removeProjectFromOrder(const std::string& projectId) {
  Json order = getUIOrderObject();
  removeId(order["privateProjects"], projectId);
  removeId(order["publicProjects"], projectId);
  order["scripts"].erase(projectId);
  writeOrder(order);
}

void UIStore::removeScriptFromOrder(const std::string& projectId, const std::string& scriptId) {
  Json order = getUIOrderObject();
  Json& scripts = order["scripts"];
  if (auto found = scripts.find(projectId); found != scripts.end()) {
    removeId(*found, scriptId);
    // A project whose last script is gone loses its entry instead of keeping an empty list. With
    // {"p1": ["s1"]}, removing "s1" leaves {}. An entry that is not an array is dropped as well.
    if (!found->is_array() || found->empty()) scripts.erase(projectId);
  }
  writeOrder(order);
}

// Preferences.

void UIStore::savePreferences() { writePreferences(); }

// lastActiveScriptId has no storedAs name, so the write that follows does not take activeScriptId
// from it but from the activeScriptId hook.
void UIStore::clearLastActiveScript() {
  common::logInfo("[UIStore] Clearing lastActiveScriptId (script was deleted or not found)");
  change({{"lastActiveScriptId", nullptr}}, true);
}

void UIStore::writePreferences() {
  const std::optional<std::string> userId = currentUserId();
  // Both conditions matter: the user id makes up the record's key, and before loading the state
  // may hold plain defaults. A change made too early stays in memory and is not queued for later.
  if (!userId || !preferencesLoaded()) return;
  // Absent values are sent as null: the save removes them from the stored record.
  Json record = {{"id", "prefs-" + *userId}, {"userId", *userId}};
  for (const auto& field : fieldTable()) {
    if (field.storedAs) record[field.storedAs] = state_->values[field.name];
  }
  // Without the hook, or with no active script, this is null and so removes the stored id.
  record["activeScriptId"] = textOrNull(hooks_.activeScriptId ? hooks_.activeScriptId() : std::nullopt);
  if (hooks_.exportedShortcuts) {
    // With no bindings the key is left out rather than set to null, because a null would delete
    // the stored shortcuts. Left out, it is not compared by sameAsStored either.
    if (auto bindings = hooks_.exportedShortcuts()) record["keyboardShortcuts"] = *bindings;
  }
  // A write that would change nothing is not queued for sync (re-opening the recorded script).
  if (auto stored = records_.database().findById("user_preferences", record["id"].get<std::string>());
      stored && stored.value()) {
    const bool same = sameAsStored(record, *stored.value());
    if (same) return;
  }
  // The callback captures nothing from the store, so it does not depend on the store still
  // existing when it runs. A failed save is logged and the state on screen is not rolled back.
  records_.saveUserPreferences(record, [](common::Result<Json> saved) {
    if (!saved.ok()) common::logError("Failed to save user preferences: " + saved.errorMessage());
  });
}

void UIStore::loadPreferencesFromDB(const std::string& userId) {
  // A tree order still waiting belongs to the user being left.
  flushUIOrder();
  // The user changes only after the flush, because writePreferences takes the record's key from
  // currentUserId. In the other order, the previous user's tree order would go into the new user's
  // record.
  change({{"currentUserId", userId}}, false);
  try {
    std::optional<Json> record;
    if (auto found = records_.database().findById("user_preferences", "prefs-" + userId); !found) {
      common::logError("Error loading user preferences: " + found.errorMessage());
    } else {
      record = std::move(found).value();
    }
    // Only the loaded flag changes here, and nothing is written; the layout on screen reaches the
    // record with the next storing operation.
    if (!record) {
      change({{"preferencesLoaded", true}}, false);
      if (hooks_.initializeShortcuts) hooks_.initializeShortcuts(userId, std::nullopt);
      return;
    }
    // All values are gathered first and applied in one change together with preferencesLoaded, so
    // observers do not see a half-loaded set. As an example of the reading below, a stored
    // mainSidebarWidth of 50 becomes 20, while 0 or a text becomes the default 13.
    Json values = Json::object();
    for (const auto& field : fieldTable()) {
      if (field.storedAs) values[field.name] = readStored(field, *record);
    }
    // A record written elsewhere may hold sizes outside what this program shows.
    for (const auto& bounds : uiFieldBounds()) values[bounds.field] = bounded(bounds.field, values[bounds.field].get<double>());
    auto active = record->find("activeScriptId");
    values["lastActiveScriptId"] = active != record->end() && active->is_string() ? *active : Json(nullptr);
    values["preferencesLoaded"] = true;
    // Not stored, as the values have just come from the record. The shortcuts are initialised
    // afterwards, when the user and the loaded flag are already in place.
    change(values, false);
    if (hooks_.initializeShortcuts) {
      auto bindings = record->find("keyboardShortcuts");
      hooks_.initializeShortcuts(userId, bindings != record->end() && bindings->is_string()
                                             ? std::optional<std::string>(bindings->get<std::string>())
                                             : std::nullopt);
    }
  } catch (const std::exception& e) {
    common::logError(std::string("Error loading preferences: ") + e.what());
  }
}

void UIStore::keepLayoutFor(const std::string& userId) {
  // Has to run while currentUserId still names the previous user, so that the waiting order is
  // stored for that user.
  flushUIOrder();
  // preferencesLoaded is set although nothing was read, since savePreferences would otherwise
  // return without writing. From here on, storing operations write to this user's record.
  change({{"currentUserId", userId}, {"preferencesLoaded", true}}, false);
  savePreferences();
}

}  // namespace penlore::workspace
