/*
 * Keeps a two-section project tree in memory as JSON, with the child lists of loaded scripts in a
 * separate map by script id, and tells observers by field name what changed. Script summaries in
 * the tree carry only counts; setScriptChildren, setChildrenOf and updateScriptEntities sort
 * incoming lists, bring those counts in line through countChildren, and then notify once. The tree
 * order is pulled from a callback and takes effect only when applyTreeOrder runs, so projects
 * added or replaced stay where they were put until then. Lookups by id scan the sections and
 * return copies, so edits to a result do not reach the tree.
 */
#include "store/projects_store.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "store/name_collation.h"
#include "store/tree_order.h"

namespace penlore::store {

using nlohmann::json;

// Both sections stay arrays and scriptChildren stays an object, because the setters replace any
// other JSON type with an empty one; the loops and push_back below rely on that.
struct ProjectsStore::State {
  json privateProjects = json::array();
  json publicProjects = json::array();
  std::optional<std::string> activeItemId;
  bool isLoadingProjects = false;
  json scriptChildren = json::object();
  std::function<json()> treeOrder;
  std::function<std::vector<std::string>()> wantedChildren;
  // Held by pointer so that setNameLanguage can swap in a collation for another language.
  std::unique_ptr<NameCollation> names = std::make_unique<NameCollation>();
};

// The order must match the `given` array in updateScriptEntities, which pairs the two by index.
const ChildList kChildLists[4] = {{"scenes", "sceneCount"},
                                  {"characters", "characterCount"},
                                  {"locations", "locationCount"},
                                  {"props", "propCount"}};

// The counts are written as explicit zeros, so a new script has the same fields as one whose
// children were counted.
json newScriptSummary(const std::string& id, const std::string& title, bool isFavorite) {
  json summary = {{"id", id}, {"title", title}, {"isFavorite", isFavorite}};
  for (const ChildList& child : kChildLists) summary[child.count] = 0;
  return summary;
}

namespace {

// Tolerates malformed items: a non-object, a missing id or an id that is not a string simply does
// not match. The type check must come before get_ref, which throws on another type.
bool hasId(const json& item, const std::string& id) {
  if (!item.is_object()) return false;
  auto it = item.find("id");
  return it != item.end() && it->is_string() && it->get_ref<const std::string&>() == id;
}

// The pointer leads into the project itself, so writing through it changes the tree; it is good
// only until that project or its section is altered.
json* scriptsOf(json& project) {
  if (!project.is_object()) return nullptr;
  auto it = project.find("scripts");
  return it != project.end() && it->is_array() ? &*it : nullptr;
}

}  // namespace

ProjectsStore::ProjectsStore() : state_(std::make_unique<State>()) {}
// Defined here because unique_ptr needs the complete State to delete it, and the header only
// declares that type.
ProjectsStore::~ProjectsStore() = default;

// A reference to live state, not a snapshot: later changes to the section show through it, and
// references or iterators to its elements may be invalidated.
const json& ProjectsStore::privateProjects() const { return state_->privateProjects; }
const json& ProjectsStore::publicProjects() const { return state_->publicProjects; }
const std::optional<std::string>& ProjectsStore::activeItemId() const {
  return state_->activeItemId;
}
bool ProjectsStore::isLoadingProjects() const { return state_->isLoadingProjects; }

void ProjectsStore::setPrivateProjects(json projects) {
  state_->privateProjects = projects.is_array() ? std::move(projects) : json::array();
  notify({"privateProjects"});
}
void ProjectsStore::setPublicProjects(json projects) {
  state_->publicProjects = projects.is_array() ? std::move(projects) : json::array();
  notify({"publicProjects"});
}
void ProjectsStore::setActiveItemId(std::optional<std::string> id) {
  state_->activeItemId = std::move(id);
  notify({"activeItemId"});
}
void ProjectsStore::setIsLoadingProjects(bool loading) {
  state_->isLoadingProjects = loading;
  notify({"isLoadingProjects"});
}

namespace {

const char* sectionName(bool isPrivate) { return isPrivate ? "privateProjects" : "publicProjects"; }

}  // namespace

// Appends without looking for an existing project with the same id; removeProject and
// updateProject then act on all the matches.
void ProjectsStore::addProject(const json& summary, bool isPrivate) {
  json& section = isPrivate ? state_->privateProjects : state_->publicProjects;
  section.push_back(summary);
  notify({sectionName(isPrivate)});
}

void ProjectsStore::removeProject(const std::string& id, bool isPrivate) {
  json& section = isPrivate ? state_->privateProjects : state_->publicProjects;
  const std::size_t before = section.size();
  json kept = json::array();
  for (json& project : section) {
    if (!hasId(project, id)) kept.push_back(std::move(project));
  }
  // The projects kept were moved out of the section, so this assignment is needed even when
  // nothing matched. The size then tells whether anything went: 3 before and 3 after sends no
  // notification.
  section = std::move(kept);
  if (section.size() != before) notify({sectionName(isPrivate)});
}

void ProjectsStore::updateProject(const std::string& id, const json& fields, bool isPrivate) {
  if (!fields.is_object()) return;
  json& section = isPrivate ? state_->privateProjects : state_->publicProjects;
  bool touched = false;
  for (json& project : section) {
    if (!hasId(project, id)) continue;
    // The merge is shallow: {"name": "B"} leaves the scripts alone, while a "scripts" field
    // replaces the whole array. A null value is stored as null rather than removing the field.
    project.update(fields);
    touched = true;
  }
  if (touched) notify({sectionName(isPrivate)});
}

json ProjectsStore::getAllProjects() const {
  json all = state_->privateProjects;
  for (const json& project : state_->publicProjects) all.push_back(project);
  return all;
}

json ProjectsStore::getFavoriteScripts() const {
  json favorites = json::array();
  for (const json& project : getAllProjects()) {
    auto scripts = project.is_object() ? project.find("scripts") : project.end();
    if (!project.is_object() || scripts == project.end() || !scripts->is_array()) continue;
    for (const json& script : *scripts) {
      if (script.is_object() && script.value("isFavorite", false)) favorites.push_back(script);
    }
  }
  return favorites;
}

json ProjectsStore::findProject(const std::string& id, bool isPrivate) const {
  for (const json& project : isPrivate ? state_->privateProjects : state_->publicProjects) {
    if (hasId(project, id)) return project;
  }
  return nullptr;
}

void ProjectsStore::setTreeOrderSource(std::function<json()> source) { state_->treeOrder = std::move(source); }

// Asks the source on each call and caches nothing. Without a source, the result still has all
// three keys.
json ProjectsStore::treeOrder() const {
  if (state_->treeOrder) return state_->treeOrder();
  return json{{"privateProjects", json::array()}, {"publicProjects", json::array()}, {"scripts", json::object()}};
}

void ProjectsStore::applyTreeOrder() {
  json privateProjects = state_->privateProjects;
  json publicProjects = state_->publicProjects;
  // Sorting works on copies so that the result can be compared with the current sections; array
  // comparison depends on order, so only a section that was really rearranged is named.
  sortTree(privateProjects, publicProjects, treeOrder());
  Fields changed;
  if (privateProjects != state_->privateProjects) changed.push_back("privateProjects");
  if (publicProjects != state_->publicProjects) changed.push_back("publicProjects");
  state_->privateProjects = std::move(privateProjects);
  state_->publicProjects = std::move(publicProjects);
  notify(changed);
}

json ProjectsStore::findScript(const std::string& scriptId) const {
  for (const json* section : {&state_->privateProjects, &state_->publicProjects}) {
    for (const json& project : *section) {
      if (!project.is_object()) continue;
      auto scripts = project.find("scripts");
      if (scripts == project.end() || !scripts->is_array()) continue;
      for (const json& script : *scripts)
        if (hasId(script, scriptId)) return script;
    }
  }
  return nullptr;
}

// Null can stand for "not found" because hasId matches only objects, so a script that is found is
// never null.
bool ProjectsStore::scriptExists(const std::string& scriptId) const {
  return !findScript(scriptId).is_null();
}

const json& ProjectsStore::scriptChildren() const { return state_->scriptChildren; }

// Tells whether an entry exists, not whether it has content: a script loaded with empty lists
// counts as loaded.
bool ProjectsStore::hasScriptChildren(const std::string& scriptId) const {
  return state_->scriptChildren.contains(scriptId);
}

void ProjectsStore::setWantedChildrenSource(std::function<std::vector<std::string>()> source) {
  state_->wantedChildren = std::move(source);
}

std::vector<std::string> ProjectsStore::wantedChildren() const {
  return state_->wantedChildren ? state_->wantedChildren() : std::vector<std::string>{};
}

// Sets the counts of a script's summaries (in both sections) from the lists given; the names
// of the sections whose summaries changed are added to `changed`.
void ProjectsStore::countChildren(const std::string& scriptId, const json& lists, Fields& changed) {
  const char* names[] = {"privateProjects", "publicProjects"};
  json* sections[] = {&state_->privateProjects, &state_->publicProjects};
  for (int i = 0; i < 2; ++i) {
    bool touched = false;
    for (json& project : *sections[i]) {
      json* scripts = scriptsOf(project);
      if (!scripts) continue;
      for (json& script : *scripts) {
        if (!hasId(script, scriptId)) continue;
        for (const ChildList& child : kChildLists) {
          auto list = lists.find(child.list);
          // A list that is absent keeps its old count, so lists holding only 3 scenes set
          // sceneCount to 3 and leave the other counts as they are.
          if (list == lists.end() || !list->is_array()) continue;
          // A missing count reads as null, which differs from any number, so it is filled in even
          // for an empty list.
          if (script.value(child.count, json()) == json(list->size())) continue;
          script[child.count] = list->size();
          touched = true;
        }
      }
    }
    if (touched) changed.push_back(names[i]);
  }
}

// A script's lists in the order the tree shows them: scenes as they stand in the document, the
// others by name in the interface language.
void ProjectsStore::sortChildren(json& lists) const {
  if (!lists.is_object()) return;
  if (auto scenes = lists.find("scenes"); scenes != lists.end() && scenes->is_array()) {
    // A scene without a documentOrder counts as 0 and comes before those with positive orders; the
    // stable sort keeps ties in their incoming order.
    auto order = [](const json& scene) { return scene.is_object() ? scene.value("documentOrder", 0.0) : 0.0; };
    std::stable_sort(scenes->begin(), scenes->end(), [&](const json& a, const json& b) { return order(a) < order(b); });
  }
  for (const char* named : {"characters", "locations", "props"}) {
    if (auto list = lists.find(named); list != lists.end() && list->is_array()) state_->names->sortBy(*list, "name");
  }
}

void ProjectsStore::setNameLanguage(const std::string& code) {
  // Must stay ahead of the swap: an unchanged language skips both rebuilding the collation and
  // sorting the loaded lists again.
  if (code == state_->names->language()) return;
  state_->names = std::make_unique<NameCollation>(code);
  json before = state_->scriptChildren;
  for (auto& [scriptId, lists] : state_->scriptChildren.items()) sortChildren(lists);
  if (before != state_->scriptChildren) notify({"scriptChildren"});
}

void ProjectsStore::setScriptChildren(json byScript) {
  state_->scriptChildren = byScript.is_object() ? std::move(byScript) : json::object();
  for (auto& [scriptId, lists] : state_->scriptChildren.items()) sortChildren(lists);
  Fields changed = {"scriptChildren"};
  for (const auto& [scriptId, lists] : state_->scriptChildren.items()) countChildren(scriptId, lists, changed);
  // countChildren may name a section once for each script. Two private scripts with new counts
  // give privateProjects twice beside scriptChildren, and sorting first lets unique reduce that to
  // two names.
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  notify(changed);
}

void ProjectsStore::setChildrenOf(const std::string& scriptId, json children) {
  if (!children.is_object()) return;
  // Sorted before the comparison below because the stored lists are sorted too; otherwise a mere
  // difference in incoming order could pass for a change.
  sortChildren(children);
  Fields changed;
  countChildren(scriptId, children, changed);
  // A script not loaded yet reads as null, which differs from any object, so even an empty object
  // is stored and marks the script as loaded.
  if (state_->scriptChildren.value(scriptId, json()) != children) {
    state_->scriptChildren[scriptId] = std::move(children);
    changed.push_back("scriptChildren");
  }
  notify(changed);
}

void ProjectsStore::keepChildrenOf(const std::vector<std::string>& scriptIds) {
  json kept = json::object();
  for (const std::string& id : scriptIds) {
    auto found = state_->scriptChildren.find(id);
    if (found != state_->scriptChildren.end()) kept[id] = std::move(*found);
  }
  if (kept.size() == state_->scriptChildren.size()) return;
  state_->scriptChildren = std::move(kept);
  notify({"scriptChildren"});
}

void ProjectsStore::updateScriptEntities(const std::string& scriptId, const json& scenes,
                                         const json& characters, const json& locations,
                                         const json& props) {
  json lists = json::object();
  const json* given[] = {&scenes, &characters, &locations, &props};
  for (int i = 0; i < 4; ++i) {
    // Null arguments are left out here, so neither the counts nor the merge touches those lists.
    if (!given[i]->is_null()) lists[kChildLists[i].list] = *given[i];
  }
  Fields changed;
  // Runs whether or not the script's lists are loaded, so the counts of a collapsed script stay
  // current. It changes only the sections, never scriptChildren.
  countChildren(scriptId, lists, changed);
  auto loaded = state_->scriptChildren.find(scriptId);
  if (loaded != state_->scriptChildren.end()) {
    // Merged in a copy so that the sorted result can be compared with the stored lists; an update
    // that changes nothing does not name scriptChildren.
    json merged = *loaded;
    merged.update(lists);
    sortChildren(merged);
    if (merged != *loaded) {
      *loaded = std::move(merged);
      changed.push_back("scriptChildren");
    }
  }
  notify(changed);
}

}  // namespace penlore::store
