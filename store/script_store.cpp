/*
 * Holds the state of the open script in one State object and offers it through getters, actions
 * and JSON snapshots. An action changes the state first and then calls notify with the names of
 * the fields concerned; removals and updates that match nothing stay silent. The same names are
 * the keys of the table in snapshot, so the two must agree. Partial updates of typed entries go
 * through their JSON form, which makes the toJson and fromJson pairs part of the update path as
 * well as of input and output.
 */
#include "store/script_store.h"

#include "editor/comment_marks.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace penlore::store {

using nlohmann::json;

namespace {

// A null or a value of another type counts as absent, so malformed input does not throw here.
std::optional<std::string> optionalString(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}
// The fallback stands in for a missing or non-string value only; a present "" is returned as "".
std::string stringOr(const json& j, const char* key, std::string fallback = {}) {
  return optionalString(j, key).value_or(std::move(fallback));
}
// A fractional number is cut toward zero: 2.9 gives 2 and -1.5 gives -1. Text such as "3" is not
// parsed and gives the fallback.
std::int64_t integerOr(const json& j, const char* key, std::int64_t fallback) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return fallback;
  return it->is_number_float() ? static_cast<std::int64_t>(it->get<double>())
                               : it->get<std::int64_t>();
}
// Leaves the key out when there is no value, which the fromJson functions read back as absent.
void putOptional(json& j, const char* key, const std::optional<std::string>& value) {
  if (value) j[key] = *value;
}
// Writes null when there is no value, so in a snapshot the key is present and a reader can tell
// that the field was cleared.
json optionalJson(const std::optional<std::string>& value) {
  return value ? json(*value) : json(nullptr);
}

// Merges fields into a typed entry through its JSON form.
template <typename T, typename FromJson>
bool mergeById(std::vector<T>& list, const std::string& id, const json& fields, FromJson from) {
  // Only the first entry with the id is changed. The result tells the caller whether there is
  // anything to notify.
  for (T& item : list) {
    if (item.id != id) continue;
    json merged = toJson(item);
    // The update is shallow: a "characters" array in `fields` replaces the scene's whole list and
    // is not merged with it.
    if (fields.is_object()) merged.update(fields);
    // A null in `fields` means "remove". {color: null} drops the key, so the converter leaves the
    // optional colour empty; a field that is not optional falls back to its default, such as ""
    // for a title. erase returns the next position, hence no increment in that branch.
    for (auto it = merged.begin(); it != merged.end();) {
      if (it->is_null()) it = merged.erase(it);
      else ++it;
    }
    item = from(merged);
    // Puts the id back in case `fields` carried another one or a null, so an entry cannot lose its
    // identity through an update.
    item.id = id;
    return true;
  }
  return false;
}

// Removes every entry with the id and returns false when there was none, which lets callers skip
// the notification.
template <typename T>
bool removeById(std::vector<T>& list, const std::string& id) {
  auto it = std::remove_if(list.begin(), list.end(), [&](const T& t) { return t.id == id; });
  if (it == list.end()) return false;
  list.erase(it, list.end());
  return true;
}

// The pointer leads into the vector itself and is good only until that list is next changed; null
// means no such entry.
template <typename T>
const T* findById(const std::vector<T>& list, const std::string& id) {
  for (const T& item : list)
    if (item.id == id) return &item;
  return nullptr;
}

// The same for lists kept as raw JSON. An entry without a string id compares as "".
bool removeJsonById(json& array, const std::string& id) {
  auto before = array.size();
  array.erase(std::remove_if(array.begin(), array.end(),
                             [&](const json& j) { return stringOr(j, "id") == id; }),
              array.end());
  return array.size() != before;
}

// The comment box position as the front end gave it: JSON text, kept as text when it is not.
json positionJson(const std::optional<std::string>& position) {
  if (!position) return nullptr;
  // Parsing is told not to throw and yields a discarded value for bad text. The text {"x":1}
  // becomes an object, while abc stays the string "abc".
  json parsed = json::parse(*position, nullptr, false);
  return parsed.is_discarded() ? json(*position) : parsed;
}

// The number the toolbar's History button shows: the versions counted, at most 99; 0 shows none.
json versionBadge(std::size_t versions) { return std::min<std::size_t>(versions, kVersionBadgeMax); }

}  // namespace

// --- Conversions -------------------------------------------------------------------------------

json toJson(const SceneEntry& s) {
  // Optional fields without a value are omitted, not written as null, so sceneFromJson restores
  // the same entry from the result.
  json j = {{"id", s.id}, {"number", s.number}, {"title", s.title}};
  putOptional(j, "excerpt", s.excerpt);
  json characters = json::array();
  for (const auto& c : s.characters)
    characters.push_back({{"id", c.id}, {"name", c.name}, {"color", c.color}});
  j["characters"] = std::move(characters);
  j["documentOrder"] = s.documentOrder;
  putOptional(j, "color", s.color);
  return j;
}
json toJson(const OutlineEntry& o) {
  json j = {{"id", o.id}, {"level", o.level}, {"title", o.title}, {"documentOrder", o.documentOrder}};
  putOptional(j, "color", o.color);
  return j;
}
json toJson(const NamedEntity& e) {
  json j = {{"id", e.id}, {"name", e.name}, {"color", e.color}};
  putOptional(j, "description", e.description);
  return j;
}
// Picks the toJson overload by element type; an empty list gives [] and not null.
template <typename T>
static json listToJson(const std::vector<T>& list) {
  json out = json::array();
  for (const T& item : list) out.push_back(toJson(item));
  return out;
}
json toJson(const std::vector<SceneEntry>& v) { return listToJson(v); }
json toJson(const std::vector<OutlineEntry>& v) { return listToJson(v); }
json toJson(const std::vector<NamedEntity>& v) { return listToJson(v); }

// Accepts partial input: a value that is not an object gives a default entry, and missing fields
// become "", 0 or no value. Callers that need an id must check for an empty one.
SceneEntry sceneFromJson(const json& j) {
  SceneEntry s;
  if (!j.is_object()) return s;
  s.id = stringOr(j, "id");
  s.number = integerOr(j, "number", 0);
  s.title = stringOr(j, "title");
  s.excerpt = optionalString(j, "excerpt");
  // Elements that are not objects, such as bare character ids, are skipped; ScriptService resolves
  // ids itself before it sets the scenes.
  if (auto it = j.find("characters"); it != j.end() && it->is_array()) {
    for (const json& c : *it)
      if (c.is_object())
        s.characters.push_back({stringOr(c, "id"), stringOr(c, "name"), stringOr(c, "color")});
  }
  s.documentOrder = integerOr(j, "documentOrder", 0);
  s.color = optionalString(j, "color");
  return s;
}
OutlineEntry outlineFromJson(const json& j) {
  OutlineEntry o;
  if (!j.is_object()) return o;
  o.id = stringOr(j, "id");
  // The only numeric field here whose default is 1 and not 0: an outline entry without a level is
  // placed at the first.
  o.level = integerOr(j, "level", 1);
  o.title = stringOr(j, "title");
  o.documentOrder = integerOr(j, "documentOrder", 0);
  o.color = optionalString(j, "color");
  return o;
}
NamedEntity entityFromJson(const json& j) {
  NamedEntity e;
  if (!j.is_object()) return e;
  e.id = stringOr(j, "id");
  e.name = stringOr(j, "name");
  e.color = stringOr(j, "color");
  e.description = optionalString(j, "description");
  return e;
}
// T appears only in the return type, so callers name it explicitly. A non-array gives an empty
// list, while a bad element inside an array still yields a default entry, keeping length and
// positions.
template <typename T, typename F>
static std::vector<T> listFromJson(const json& j, F from) {
  std::vector<T> out;
  if (!j.is_array()) return out;
  for (const json& item : j) out.push_back(from(item));
  return out;
}
std::vector<SceneEntry> scenesFromJson(const json& j) {
  return listFromJson<SceneEntry>(j, sceneFromJson);
}
std::vector<OutlineEntry> outlinesFromJson(const json& j) {
  return listFromJson<OutlineEntry>(j, outlineFromJson);
}
std::vector<NamedEntity> entitiesFromJson(const json& j) {
  return listFromJson<NamedEntity>(j, entityFromJson);
}

// --- State -------------------------------------------------------------------------------------

struct ScriptStore::State {
  // The initial values below are also what clearScript returns to. For the fields kept as a single
  // JSON value, null stands for "none".
  json activeScript = nullptr;
  std::optional<std::string> activeScriptId;
  bool isLoadingScript = false;
  bool isSavingScript = false;
  bool isSavingEntities = false;
  bool isCalculatingEntities = false;
  // No value means that nothing was set, which differs from a script whose text is "".
  std::optional<std::string> editorContent;
  std::optional<std::string> importContent;
  std::optional<std::string> cursorPosition;
  std::vector<SceneEntry> scenes;
  std::vector<OutlineEntry> outlines;
  std::vector<NamedEntity> characters, locations, props;
  json pendingSceneReorder = nullptr;
  json pendingSidebarReorder = nullptr;
  std::optional<std::string> targetSceneIdToScroll;
  std::optional<std::string> activeSceneId;
  // Kept an array by the setters, because additions insert at its beginning, which needs an array.
  json scriptVersions = json::array();
  bool isLoadingVersions = false;
  bool isCreatingVersion = false;
  bool isRestoringVersion = false;
  json notes = json::array();
  bool isLoadingNotes = false;
  FloatingCommentInput floatingCommentInput;
  json titlePage = nullptr;
  bool isTitlePageCollapsed = true;
};

ScriptStore::ScriptStore() : state_(std::make_unique<State>()) {}
// Defined here, after State, since destroying the owned object needs its complete type.
ScriptStore::~ScriptStore() = default;

// References point into the live state: they show later changes and must not be kept beyond the
// store. Callers that need a fixed value have to copy it.
const json& ScriptStore::activeScript() const { return state_->activeScript; }
const std::optional<std::string>& ScriptStore::activeScriptId() const { return state_->activeScriptId; }
bool ScriptStore::isLoadingScript() const { return state_->isLoadingScript; }
bool ScriptStore::isSavingScript() const { return state_->isSavingScript; }
bool ScriptStore::isSavingEntities() const { return state_->isSavingEntities; }
bool ScriptStore::isCalculatingEntities() const { return state_->isCalculatingEntities; }
const std::optional<std::string>& ScriptStore::editorContent() const { return state_->editorContent; }
const std::optional<std::string>& ScriptStore::importContent() const { return state_->importContent; }
const std::optional<std::string>& ScriptStore::cursorPosition() const { return state_->cursorPosition; }
const std::vector<SceneEntry>& ScriptStore::scenes() const { return state_->scenes; }
const std::vector<OutlineEntry>& ScriptStore::outlines() const { return state_->outlines; }
const std::vector<NamedEntity>& ScriptStore::characters() const { return state_->characters; }
const std::vector<NamedEntity>& ScriptStore::locations() const { return state_->locations; }
const std::vector<NamedEntity>& ScriptStore::props() const { return state_->props; }
const json& ScriptStore::pendingSceneReorder() const { return state_->pendingSceneReorder; }
const json& ScriptStore::pendingSidebarReorder() const { return state_->pendingSidebarReorder; }
const std::optional<std::string>& ScriptStore::targetSceneIdToScroll() const { return state_->targetSceneIdToScroll; }
const std::optional<std::string>& ScriptStore::activeSceneId() const { return state_->activeSceneId; }
const json& ScriptStore::scriptVersions() const { return state_->scriptVersions; }
bool ScriptStore::isLoadingVersions() const { return state_->isLoadingVersions; }
bool ScriptStore::isCreatingVersion() const { return state_->isCreatingVersion; }
bool ScriptStore::isRestoringVersion() const { return state_->isRestoringVersion; }
const json& ScriptStore::notes() const { return state_->notes; }
bool ScriptStore::isLoadingNotes() const { return state_->isLoadingNotes; }
const FloatingCommentInput& ScriptStore::floatingCommentInput() const { return state_->floatingCommentInput; }
const json& ScriptStore::titlePage() const { return state_->titlePage; }
bool ScriptStore::isTitlePageCollapsed() const { return state_->isTitlePageCollapsed; }

// Builds a JSON object of the named fields; an empty list asks for all of them, and names not in
// the table are ignored. A new State field needs a row here before its value can show up in a
// snapshot.
json ScriptStore::snapshot(const std::vector<std::string>& fields) const {
  using FieldValue = json (*)(const State&);
  // Every field with its reader. A snapshot of some fields reads only those: a notification of
  // one flag must not copy the editor content and every list of the script.
  static const std::vector<std::pair<std::string, FieldValue>> table = {
      {"activeScript", [](const State& s) -> json { return s.activeScript; }},
      {"activeScriptId", [](const State& s) { return optionalJson(s.activeScriptId); }},
      {"isLoadingScript", [](const State& s) -> json { return s.isLoadingScript; }},
      {"isSavingScript", [](const State& s) -> json { return s.isSavingScript; }},
      {"isSavingEntities", [](const State& s) -> json { return s.isSavingEntities; }},
      {"isCalculatingEntities", [](const State& s) -> json { return s.isCalculatingEntities; }},
      {"editorContent", [](const State& s) { return optionalJson(s.editorContent); }},
      {"importContent", [](const State& s) { return optionalJson(s.importContent); }},
      {"cursorPosition", [](const State& s) { return optionalJson(s.cursorPosition); }},
      {"scenes", [](const State& s) -> json { return toJson(s.scenes); }},
      {"outlines", [](const State& s) -> json { return toJson(s.outlines); }},
      {"characters", [](const State& s) -> json { return toJson(s.characters); }},
      {"locations", [](const State& s) -> json { return toJson(s.locations); }},
      {"props", [](const State& s) -> json { return toJson(s.props); }},
      {"pendingSceneReorder", [](const State& s) -> json { return s.pendingSceneReorder; }},
      {"pendingSidebarReorder", [](const State& s) -> json { return s.pendingSidebarReorder; }},
      {"targetSceneIdToScroll", [](const State& s) { return optionalJson(s.targetSceneIdToScroll); }},
      {"activeSceneId", [](const State& s) { return optionalJson(s.activeSceneId); }},
      {"scriptVersions", [](const State& s) -> json { return s.scriptVersions; }},
      {"versionCount", [](const State& s) -> json { return s.scriptVersions.size(); }},
      {"versionBadge", [](const State& s) -> json { return versionBadge(s.scriptVersions.size()); }},
      {"isLoadingVersions", [](const State& s) -> json { return s.isLoadingVersions; }},
      {"isCreatingVersion", [](const State& s) -> json { return s.isCreatingVersion; }},
      {"isRestoringVersion", [](const State& s) -> json { return s.isRestoringVersion; }},
      {"notes", [](const State& s) -> json { return s.notes; }},
      {"isLoadingNotes", [](const State& s) -> json { return s.isLoadingNotes; }},
      {"floatingCommentInput",
       [](const State& s) -> json {
         const FloatingCommentInput& f = s.floatingCommentInput;
         // For one's own note being edited, `readOnly` is false, `canDelete` true and the label
         // "update". With `foreign` set, `readOnly` is true and both `canDelete` and `canSave` are
         // false. A box without a note id gets the label "add" and cannot delete.
         return {{"isOpen", f.isOpen},
                 {"position", positionJson(f.position)},
                 {"editingNoteId", optionalJson(f.editingNoteId)},
                 {"selectedText", optionalJson(f.selectedText)},
                 {"targetNodeKey", optionalJson(f.targetNodeKey)},
                 {"color", f.color},
                 // What the box offers, decided here so the view only draws it.
                 {"isSaving", f.isSaving},
                 {"readOnly", f.foreign || f.isSaving},
                 {"canDelete", f.editingNoteId.has_value() && !f.foreign},
                 {"canSave", !f.foreign},
                 {"saveLabel", f.isSaving ? "saving" : f.editingNoteId ? "update" : "add"},
                 {"colors", editor::commentColorNames()}};
       }},
      {"titlePage", [](const State& s) -> json { return s.titlePage; }},
      {"isTitlePageCollapsed", [](const State& s) -> json { return s.isTitlePageCollapsed; }},
  };
  // Fields derived from another go along whenever it changes.
  static const std::vector<std::pair<std::string, std::string>> derived = {
      {"versionCount", "scriptVersions"}, {"versionBadge", "scriptVersions"}};
  // Asking for scriptVersions also returns versionCount and versionBadge. It does not work the
  // other way: asking for versionCount returns that field alone.
  auto wanted = [&](const std::string& name) {
    if (fields.empty() || std::find(fields.begin(), fields.end(), name) != fields.end()) return true;
    for (const auto& [field, source] : derived) {
      if (field == name && std::find(fields.begin(), fields.end(), source) != fields.end()) return true;
    }
    return false;
  };
  const State& s = *state_;
  json out = json::object();
  for (const auto& [name, value] : table) {
    if (wanted(name)) out[name] = value(s);
  }
  return out;
}

// --- Actions -----------------------------------------------------------------------------------

void ScriptStore::setActiveScript(const json& summary) {
  // Replaces the summary, the id and four lists in one go, so nothing of the former script is left
  // in them. Outlines, editor content, versions and notes are not touched and must be set or
  // cleared separately.
  State& s = *state_;
  s.activeScript = summary;
  // A summary that is null or has no string id leaves no active id.
  s.activeScriptId = summary.is_object() ? optionalString(summary, "id") : std::nullopt;
  // The lambda returns a reference either into `summary` or to this array, so the array has to
  // live as long as the calls below.
  json empty = json::array();
  auto list = [&](const char* key) -> const json& {
    if (summary.is_object()) {
      auto it = summary.find(key);
      if (it != summary.end() && it->is_array()) return *it;
    }
    return empty;
  };
  s.scenes = scenesFromJson(list("scenes"));
  s.characters = entitiesFromJson(list("characters"));
  s.locations = entitiesFromJson(list("locations"));
  s.props = entitiesFromJson(list("props"));
  // Notified once after all six fields are set, so a snapshot taken in response does not mix two
  // scripts.
  notify({"activeScript", "activeScriptId", "scenes", "characters", "locations", "props"});
}

// The record is treated as a summary: a "content" field in it stays in activeScript and does not
// reach editorContent.
void ScriptStore::loadScript(const json& script) { setActiveScript(script); }

// Generates a setter that moves the value in and notifies. #field turns the member name into the
// notified name, so State's members must be spelled like the keys in snapshot. The notification
// goes out even when the value did not change.
#define PENLORE_SETTER(name, field, type)        \
  void ScriptStore::name(type value) {           \
    state_->field = std::move(value);            \
    notify({#field});                            \
  }

// The two reorder actions behave exactly like the matching setters: the caller passes the full
// list in its new order, and `documentOrder` is stored as it comes.
PENLORE_SETTER(setActiveScriptId, activeScriptId, std::optional<std::string>)
PENLORE_SETTER(setIsLoadingScript, isLoadingScript, bool)
PENLORE_SETTER(setIsSavingScript, isSavingScript, bool)
PENLORE_SETTER(setIsSavingEntities, isSavingEntities, bool)
PENLORE_SETTER(setIsCalculatingEntities, isCalculatingEntities, bool)
PENLORE_SETTER(setEditorContent, editorContent, std::optional<std::string>)
PENLORE_SETTER(setImportContent, importContent, std::optional<std::string>)
PENLORE_SETTER(setCursorPosition, cursorPosition, std::optional<std::string>)
PENLORE_SETTER(setScenes, scenes, std::vector<SceneEntry>)
PENLORE_SETTER(reorderScenes, scenes, std::vector<SceneEntry>)
PENLORE_SETTER(setOutlines, outlines, std::vector<OutlineEntry>)
PENLORE_SETTER(reorderOutlines, outlines, std::vector<OutlineEntry>)
PENLORE_SETTER(setCharacters, characters, std::vector<NamedEntity>)
PENLORE_SETTER(setLocations, locations, std::vector<NamedEntity>)
PENLORE_SETTER(setProps, props, std::vector<NamedEntity>)
PENLORE_SETTER(setTargetSceneIdToScroll, targetSceneIdToScroll, std::optional<std::string>)
PENLORE_SETTER(setActiveSceneId, activeSceneId, std::optional<std::string>)
PENLORE_SETTER(setIsLoadingVersions, isLoadingVersions, bool)
PENLORE_SETTER(setIsCreatingVersion, isCreatingVersion, bool)
PENLORE_SETTER(setIsRestoringVersion, isRestoringVersion, bool)
PENLORE_SETTER(setIsLoadingNotes, isLoadingNotes, bool)
PENLORE_SETTER(setTitlePageCollapsed, isTitlePageCollapsed, bool)
#undef PENLORE_SETTER

void ScriptStore::updateScriptMetadata(const json& fields) {
  // Without this check, update would turn a null active script into an object made of the bare
  // fields, and it would throw for `fields` that are not an object.
  if (!state_->activeScript.is_object() || !fields.is_object()) return;
  // Only the summary changes; activeScriptId and the entity lists keep their values even if
  // `fields` has keys of those names.
  state_->activeScript.update(fields);
  notify({"activeScript"});
}

void ScriptStore::addScene(SceneEntry scene) {
  // Appended without looking for an entry with the same id or sorting by `documentOrder`; the
  // caller keeps the ids unique and the order right.
  state_->scenes.push_back(std::move(scene));
  notify({"scenes"});
}
void ScriptStore::removeScene(const std::string& id) {
  if (removeById(state_->scenes, id)) notify({"scenes"});
}
void ScriptStore::updateScene(const std::string& id, const json& fields) {
  // `fields` may be partial. {title: "INT. HALL"} changes the title and keeps number, excerpt and
  // characters, while an unknown id changes nothing and notifies nobody.
  if (mergeById(state_->scenes, id, fields, sceneFromJson)) notify({"scenes"});
}
const SceneEntry* ScriptStore::getSceneById(const std::string& id) const {
  // The result is invalidated by the next change to the scene list, so use it at once or copy the
  // entry.
  return findById(state_->scenes, id);
}
void ScriptStore::updateOutline(const std::string& id, const json& fields) {
  // Nulls reset a field here as well: {level: null} sets the level back to 1, and {color: null}
  // removes the colour.
  if (mergeById(state_->outlines, id, fields, outlineFromJson)) notify({"outlines"});
}
const OutlineEntry* ScriptStore::getOutlineById(const std::string& id) const {
  return findById(state_->outlines, id);
}

// Generates the add, remove, update and lookup methods of one kind of entity. `Kind` is pasted
// into the method names, and `field` names both the State member and the field notified, so the
// three kinds cannot drift apart in behaviour.
#define PENLORE_ENTITY_ACTIONS(Kind, field)                                        \
  void ScriptStore::add##Kind(NamedEntity entity) {                               \
    state_->field.push_back(std::move(entity));                                   \
    notify({#field});                                                             \
  }                                                                               \
  void ScriptStore::remove##Kind(const std::string& id) {                         \
    if (removeById(state_->field, id)) notify({#field});                          \
  }                                                                               \
  void ScriptStore::update##Kind(const std::string& id, const json& fields) {     \
    if (mergeById(state_->field, id, fields, entityFromJson)) notify({#field});   \
  }                                                                               \
  const NamedEntity* ScriptStore::get##Kind##ById(const std::string& id) const {  \
    return findById(state_->field, id);                                           \
  }

// This line yields addCharacter, removeCharacter, updateCharacter and getCharacterById, working on
// `characters`.
PENLORE_ENTITY_ACTIONS(Character, characters)
PENLORE_ENTITY_ACTIONS(Location, locations)
PENLORE_ENTITY_ACTIONS(Prop, props)
#undef PENLORE_ENTITY_ACTIONS

void ScriptStore::clearScript() {
  *state_ = State{};
  // Lists the fields by hand, so a field added to State has to be added here too, or its reset
  // goes unannounced. The two derived version fields are missing on purpose of the table in
  // snapshot, which sends them along with scriptVersions.
  notify({"activeScript", "activeScriptId", "isLoadingScript", "isSavingScript",
          "isSavingEntities", "isCalculatingEntities", "editorContent", "importContent",
          "cursorPosition", "scenes", "outlines", "characters", "locations", "props",
          "pendingSceneReorder", "pendingSidebarReorder", "targetSceneIdToScroll",
          "activeSceneId", "scriptVersions", "isLoadingVersions", "isCreatingVersion",
          "isRestoringVersion", "notes", "isLoadingNotes", "floatingCommentInput", "titlePage",
          "isTitlePageCollapsed"});
}

// The request is stored as given and not carried out here; null, the initial value, takes it back.
void ScriptStore::setPendingSceneReorder(const json& request) {
  state_->pendingSceneReorder = request;
  notify({"pendingSceneReorder"});
}
void ScriptStore::setPendingSidebarReorder(const json& request) {
  state_->pendingSidebarReorder = request;
  notify({"pendingSidebarReorder"});
}

void ScriptStore::setScriptVersions(const json& versions) {
  // Anything but an array becomes an empty list, so that addScriptVersion can insert into it
  // later.
  state_->scriptVersions = versions.is_array() ? versions : json::array();
  notify({"scriptVersions"});
}
void ScriptStore::addScriptVersion(const json& version) {
  // Put in front because the loader delivers versions by descending creation time; the list stays
  // newest first without sorting.
  state_->scriptVersions.insert(state_->scriptVersions.begin(), version);
  notify({"scriptVersions"});
}
void ScriptStore::removeScriptVersion(const std::string& id) {
  if (removeJsonById(state_->scriptVersions, id)) notify({"scriptVersions"});
}
void ScriptStore::updateScriptVersionTitle(const std::string& id, const std::string& title) {
  for (json& v : state_->scriptVersions) {
    // Changes the first match and stops. The notification must stay inside the branch, so that an
    // unknown id triggers none.
    if (stringOr(v, "id") == id) {
      v["title"] = title;
      notify({"scriptVersions"});
      return;
    }
  }
}
void ScriptStore::clearVersions() {
  // ScriptService calls this before it reads the next script, so the old script's versions are not
  // listed while the new one loads.
  state_->scriptVersions = json::array();
  notify({"scriptVersions"});
}

void ScriptStore::setNotes(const json& notes) {
  // Same rule as for versions: null or any other non-array gives an empty list.
  state_->notes = notes.is_array() ? notes : json::array();
  notify({"notes"});
}
void ScriptStore::addNote(const json& note) {
  // New notes go to the front, as new versions do.
  state_->notes.insert(state_->notes.begin(), note);
  notify({"notes"});
}
void ScriptStore::removeNote(const std::string& id) {
  if (removeJsonById(state_->notes, id)) notify({"notes"});
}
void ScriptStore::updateNote(const std::string& id, const json& fields) {
  for (json& n : state_->notes) {
    if (stringOr(n, "id") == id && fields.is_object()) {
      // A shallow merge on the raw JSON. Unlike in mergeById, a null in `fields` is stored as null
      // and does not remove the key.
      n.update(fields);
      notify({"notes"});
      return;
    }
  }
}
void ScriptStore::clearNotes() {
  state_->notes = json::array();
  notify({"notes"});
}

void ScriptStore::openFloatingCommentInput(std::optional<std::string> position,
                                           std::optional<std::string> editingNoteId,
                                           std::optional<std::string> selectedText,
                                           std::optional<std::string> targetNodeKey,
                                           std::optional<std::string> color, bool foreign) {
  // Sets every field of the box, so nothing of an earlier comment, not even a save in progress,
  // carries over into the new one.
  FloatingCommentInput& f = state_->floatingCommentInput;
  f.isOpen = true;
  f.foreign = foreign;
  f.isSaving = false;
  f.position = std::move(position);
  f.editingNoteId = std::move(editingNoteId);
  f.selectedText = std::move(selectedText);
  f.targetNodeKey = std::move(targetNodeKey);
  // A missing colour and an empty one both give "yellow", so the box opens with a usable colour.
  f.color = color && !color->empty() ? *color : "yellow";
  notify({"floatingCommentInput"});
}
void ScriptStore::closeFloatingCommentInput() {
  // Position and colour are left as they were, which does no harm because opening sets both again.
  // Clearing the note id matters: the button label and `canDelete` in snapshot depend on it.
  FloatingCommentInput& f = state_->floatingCommentInput;
  f.isOpen = false;
  f.editingNoteId.reset();
  f.selectedText.reset();
  f.targetNodeKey.reset();
  f.foreign = false;
  f.isSaving = false;
  notify({"floatingCommentInput"});
}
void ScriptStore::setFloatingCommentColor(std::string color) {
  // Takes the name as it comes, without the fallback used on opening and without checking it
  // against the offered colours.
  state_->floatingCommentInput.color = std::move(color);
  notify({"floatingCommentInput"});
}
void ScriptStore::setFloatingCommentSaving(bool saving) {
  // Setting the same value again is silent, unlike in the generated setters.
  if (state_->floatingCommentInput.isSaving == saving) return;
  state_->floatingCommentInput.isSaving = saving;
  notify({"floatingCommentInput"});
}

void ScriptStore::setTitlePage(const json& titlePage) {
  // Stored as given, null included; updateTitlePageField works only once an object has been set
  // here.
  state_->titlePage = titlePage;
  notify({"titlePage"});
}
void ScriptStore::updateTitlePageField(const std::string& field, const std::string& value) {
  // With no title page set, indexing the null value would create an object holding just this one
  // field, so the edit is ignored.
  if (!state_->titlePage.is_object()) return;
  state_->titlePage[field] = value;
  notify({"titlePage"});
}
void ScriptStore::clearTitlePage() {
  // Both fields return to their initial values, so the next script starts with its title page
  // collapsed.
  state_->titlePage = nullptr;
  state_->isTitlePageCollapsed = true;
  notify({"titlePage", "isTitlePageCollapsed"});
}

}  // namespace penlore::store
