/*
 * Keeps the trash as one JSON object of named fields and sends each write through change(), which
 * recomputes the derived rows and count, refreshes the typed copies and then notifies observers.
 * loadTrash() builds both lists from the records. Restoring or deleting a single item runs the
 * record operation first and then cuts the item out with dropScript() or dropProject(). The
 * preview is filled by loadTrashedScriptContent() and emptied with the selection when the chosen
 * item is restored or deleted. Hooks may be empty, so each one is tested before it is called.
 */
#include "store/trash_store.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "common/log.h"
#include "common/unicode_text.h"
#include "editor/element_type.h"
#include "editor/stored_form.h"
#include "store/project_records.h"
#include "store/record_fields.h"

namespace penlore::store {

using common::Status;
using nlohmann::json;

// Two forms of the same state: `values` is what toJson() reads and change() compares, the
// optionals exist because the accessors return references and need a typed object to refer to.
// change() is the place that keeps them in step, so writing to `values` elsewhere would leave the
// optionals stale.
struct TrashStore::State {
  // These keys have to match allFields(): a name present in only one of the two places is left out
  // of the full toJson().
  json values = {{"trashedProjects", json::array()},
                 {"trashedScripts", json::array()},
                 {"isLoadingTrash", false},
                 {"selectedTrashItemId", nullptr},
                 {"selectedTrashItemType", nullptr},
                 {"trashedScriptContent", nullptr},
                 {"trashedScriptTitle", nullptr},
                 {"trashedScriptPreview", json::array()},
                 {"isLoadingTrashedContent", false},
                 {"trashRows", json::array()},
                 {"trashCount", 0}};
  // Typed copies of the optional text fields, for the accessors.
  std::optional<std::string> selectedId, selectedType, content, title;
};

namespace {

// A missing or non-numeric time counts as 0, which trashRows() reads as "no time of its own" and
// which sorts after every positive time.
double deletedAt(const json& record) {
  auto found = record.find("deletedAt");
  return found != record.end() && found->is_number() ? found->get<double>() : 0;
}

// Copies just the fields the lists need. `projectName` is absent here: loadTrash() adds it for
// scripts that stand alone, while trashRows() takes it from the enclosing project for the others.
json scriptEntry(const json& script) {
  return json{{"id", textField(script, "id")},
              {"title", textField(script, "title")},
              {"projectId", textField(script, "projectId")},
              {"deletedAt", deletedAt(script)}};
}

json textOrNull(const std::optional<std::string>& value) { return value ? json(*value) : json(nullptr); }

}  // namespace

// The records are held by reference and must outlive the store.
TrashStore::TrashStore(ProjectRecords& records, Hooks hooks)
    : records_(records), hooks_(std::move(hooks)), state_(std::make_unique<State>()) {}

// Defined here rather than in the header because unique_ptr needs the complete State to delete it.
TrashStore::~TrashStore() = default;

// Lists `trashedScriptContent` too, although toJson() skips it, since change() can report that
// field as changed.
const Observable::Fields& TrashStore::allFields() {
  static const Fields fields = {"trashedProjects",      "trashedScripts",       "isLoadingTrash",
                                "selectedTrashItemId",  "selectedTrashItemType", "trashedScriptContent",
                                "trashedScriptTitle",   "trashedScriptPreview", "isLoadingTrashedContent",
                                "trashRows",            "trashCount"};
  return fields;
}

// Names without a value in the state are passed over, so a caller may hand in a list that holds
// fields of other stores.
json TrashStore::toJson(const Fields& fields) const {
  json out = json::object();
  for (const auto& field : fields.empty() ? allFields() : fields) {
    // The stored document stays here; the views draw its preview.
    if (field == "trashedScriptContent") continue;
    if (auto found = state_->values.find(field); found != state_->values.end()) out[field] = *found;
  }
  return out;
}

// For example, a project deleted at 500 with one script deleted at 700 and one without a time,
// next to a lone script deleted at 600, gives rows at 700, 600 and 500.
json trashRows(const json& trashedProjects, const json& trashedScripts) {
  json rows = json::array();
  for (const json& project : trashedProjects) {
    for (const json& script : project.value("scripts", json::array())) {
      const double at = deletedAt(script);
      rows.push_back(json{{"id", textField(script, "id")},
                          {"title", textField(script, "title")},
                          {"projectId", textField(project, "id")},
                          {"projectName", textField(project, "name")},
                          {"deletedAt", at > 0 ? at : deletedAt(project)}});
    }
  }
  for (const json& script : trashedScripts) {
    rows.push_back(json{{"id", textField(script, "id")},
                        {"title", textField(script, "title")},
                        {"projectId", textField(script, "projectId")},
                        {"projectName", textField(script, "projectName")},
                        {"deletedAt", deletedAt(script)}});
  }
  // The stable sort keeps rows with equal times in the order built above: scripts of trashed
  // projects first, then the lone ones. This gives the same order on each rebuild, so change()
  // sees no difference when nothing has moved.
  std::stable_sort(rows.begin(), rows.end(), [](const json& a, const json& b) { return deletedAt(a) > deletedAt(b); });
  return rows;
}

// An unreadable document is logged and gives an empty list, the same result as a document without
// text, so callers cannot tell the two apart from the return value.
json documentPreview(const std::string& content) {
  json lines = json::array();
  auto document = editor::readStoredDocument(content);
  if (!document) {
    common::logError("Error reading trashed script: " + document.errorMessage());
    return lines;
  }
  for (const editor::BlockPtr& block : document->blocks()) {
    if (block->kind == editor::BlockKind::PageBreak) continue;
    const std::string text = block->text();
    // Trimming only decides whether the block is blank; the text pushed below keeps its own
    // spaces.
    if (common::trimText(text).empty()) continue;
    // Any kind not named below stays "paragraph". A script paragraph whose element type cannot be
    // determined is shown as an action.
    std::string type = "paragraph";
    if (block->kind == editor::BlockKind::Outline) type = "outline";
    if (block->kind == editor::BlockKind::ScriptParagraph) {
      const auto element = editor::readerElementType(*block);
      type = std::string(editor::elementTypeName(element.value_or(editor::ElementType::Action)));
    }
    lines.push_back(json{{"type", type}, {"text", text}});
  }
  return lines;
}

const json& TrashStore::trashedProjects() const { return state_->values["trashedProjects"]; }
const json& TrashStore::trashedScripts() const { return state_->values["trashedScripts"]; }
bool TrashStore::isLoadingTrash() const { return state_->values["isLoadingTrash"].get<bool>(); }
const std::optional<std::string>& TrashStore::selectedTrashItemId() const { return state_->selectedId; }
const std::optional<std::string>& TrashStore::selectedTrashItemType() const { return state_->selectedType; }
const std::optional<std::string>& TrashStore::trashedScriptContent() const { return state_->content; }
const std::optional<std::string>& TrashStore::trashedScriptTitle() const { return state_->title; }

// Takes any subset of the fields and leaves the others alone. Values equal to the stored ones are
// not reported. Everything derived is brought up to date before notify(), so an observer that
// reads an accessor or toJson() finds the new lists, rows, count and selection together. Fields
// that belong together should be passed in one call, or observers see the state between two calls.
void TrashStore::change(const json& values) {
  Fields changed;
  for (const auto& [field, value] : values.items()) {
    if (state_->values[field] == value) continue;
    state_->values[field] = value;
    changed.push_back(field);
  }
  // Building the rows walks and sorts the whole trash, so it is done only when one of their two
  // sources really changed.
  const bool listsChanged = std::any_of(changed.begin(), changed.end(), [](const std::string& field) {
    return field == "trashedProjects" || field == "trashedScripts";
  });
  if (listsChanged) {
    json rows = trashRows(state_->values["trashedProjects"], state_->values["trashedScripts"]);
    const std::size_t count = rows.size();
    // The rows go through the same comparison as direct fields: replacing one script by another
    // reports `trashRows` but not `trashCount`, since the number stays the same.
    for (auto [field, value] : {std::pair<const char*, json>{"trashRows", std::move(rows)}, {"trashCount", count}}) {
      if (state_->values[field] == value) continue;
      state_->values[field] = std::move(value);
      changed.push_back(field);
    }
  }
  // A JSON null becomes an empty optional, while an empty string stays a present value.
  auto optionalText = [this](const char* field) -> std::optional<std::string> {
    const json& value = state_->values[field];
    return value.is_string() ? std::optional<std::string>(value.get<std::string>()) : std::nullopt;
  };
  state_->selectedId = optionalText("selectedTrashItemId");
  state_->selectedType = optionalText("selectedTrashItemType");
  state_->content = optionalText("trashedScriptContent");
  state_->title = optionalText("trashedScriptTitle");
  notify(changed);
}

// Each failed read is thrown as an exception, so one handler logs it, resets the loading flag and
// leaves the lists untouched. The new lists are built in local variables and stored in a single
// change() at the end, which means a failure halfway through never shows half a trash.
bool TrashStore::loadTrash() {
  change({{"isLoadingTrash", true}});
  // Without the hooks the load runs with an empty user id and as a non-anonymous user.
  const std::string userId = hooks_.currentUserId ? hooks_.currentUserId() : std::string();
  const bool anonymous = hooks_.anonymousUser ? hooks_.anonymousUser() : false;
  try {
    auto projects = records_.loadTrashedProjects(userId, anonymous);
    if (!projects) throw std::runtime_error(projects.errorMessage());
    auto scripts = records_.loadTrashedScripts();
    if (!scripts) throw std::runtime_error(scripts.errorMessage());
    json trashedProjects = json::array();
    std::set<std::string> trashedProjectIds;
    for (const json& project : *projects) {
      const std::string id = textField(project, "id");
      auto owned = records_.loadScriptHeaders(id);
      if (!owned) throw std::runtime_error(owned.errorMessage());
      json entries = json::array();
      for (const json& script : *owned) entries.push_back(scriptEntry(script));
      trashedProjects.push_back(json{{"id", id},
                                     {"name", textField(project, "name")},
                                     {"isPrivate", project.value("isPrivate", true)},
                                     {"deletedAt", deletedAt(project)},
                                     {"scripts", std::move(entries)}});
      trashedProjectIds.insert(id);
    }
    json trashedScripts = json::array();
    for (const json& script : *scripts) {
      const std::string projectId = textField(script, "projectId");
      // Scripts of a trashed project are already listed under it; adding them here as well would
      // show them twice and count them twice.
      if (trashedProjectIds.count(projectId)) continue;
      // Three outcomes: a failed read ends the load, an empty optional means the project record is
      // gone, and a value gives its owner and name. A script without a project record has no owner
      // to compare, so it is kept under kDeletedProjectName.
      auto project = records_.projectOwnerAndName(projectId);
      if (!project) throw std::runtime_error(project.errorMessage());
      // Another account's scripts are not this user's to see, restore or delete.
      if (*project && !anonymous && textField(**project, "userId") != userId) continue;
      json entry = scriptEntry(script);
      entry["projectName"] = *project ? textField(**project, "name") : std::string(kDeletedProjectName);
      trashedScripts.push_back(std::move(entry));
    }
    common::logInfo("loadTrash/complete: " + std::to_string(trashedProjects.size()) + " projects, " +
                    std::to_string(trashedScripts.size()) + " scripts");
    change({{"trashedProjects", std::move(trashedProjects)},
            {"trashedScripts", std::move(trashedScripts)},
            {"isLoadingTrash", false}});
    return true;
  } catch (const std::exception& e) {
    common::logError(std::string("Error loading trash: ") + e.what());
    // Only the flag is reset. Without this the view would stay in its loading state after an
    // error.
    change({{"isLoadingTrash", false}});
    return false;
  }
}

// Does nothing unless `id` is the chosen item; an empty selection differs from every id. The
// preview goes together with the selection, so the text of an item that has left the trash is not
// kept on show.
void TrashStore::clearSelectionOf(const std::string& id) {
  if (state_->selectedId != id) return;
  change({{"selectedTrashItemId", nullptr},
          {"selectedTrashItemType", nullptr},
          {"trashedScriptContent", nullptr},
          {"trashedScriptTitle", nullptr},
          {"trashedScriptPreview", json::array()}});
}

// Filters both lists because the caller does not say whether the script stood alone or under a
// trashed project. Both are stored in one change(), so the rows are rebuilt once, and an id found
// in neither list changes nothing.
void TrashStore::dropScript(const std::string& scriptId) {
  json scripts = json::array();
  for (const json& entry : trashedScripts()) {
    if (textField(entry, "id") != scriptId) scripts.push_back(entry);
  }
  json projects = json::array();
  // Taken by value, since its script list is replaced before it goes into the new array.
  for (json project : trashedProjects()) {
    json kept = json::array();
    for (const json& entry : project["scripts"]) {
      if (textField(entry, "id") != scriptId) kept.push_back(entry);
    }
    project["scripts"] = std::move(kept);
    projects.push_back(std::move(project));
  }
  change({{"trashedScripts", std::move(scripts)}, {"trashedProjects", std::move(projects)}});
  clearSelectionOf(scriptId);
}

void TrashStore::dropProject(const std::string& projectId) {
  json projects = json::array();
  for (const json& project : trashedProjects()) {
    if (textField(project, "id") != projectId) {
      projects.push_back(project);
      continue;
    }
    // The chosen item may be a script inside this project rather than the project itself. Its
    // selection has to be cleared while the old entry still lists the script ids.
    for (const json& entry : project["scripts"]) clearSelectionOf(textField(entry, "id"));
  }
  change({{"trashedProjects", std::move(projects)}});
  clearSelectionOf(projectId);
}

// On failure the lists stay as they are and the tree is not reloaded.
Status TrashStore::restoreProject(const std::string& projectId) {
  Status restored = records_.restoreProject(projectId);
  if (!restored.ok()) return restored;
  dropProject(projectId);
  if (hooks_.reloadProjects) hooks_.reloadProjects();
  return restored;
}

// The order matters: the record is restored first, then the open script is closed if it is this
// one, then the lists are updated, and the project tree is reloaded last so that it reads the
// restored records.
common::Result<ScriptRestore> TrashStore::restoreScript(const std::string& scriptId) {
  const std::string owner = hooks_.currentUserId ? hooks_.currentUserId() : std::string();
  auto restored = records_.restoreScript(scriptId, owner);
  if (!restored) return restored;
  if (hooks_.activeScriptId && hooks_.activeScriptId() == scriptId && hooks_.closeActiveScript) {
    hooks_.closeActiveScript();
  }
  dropScript(scriptId);
  // A restored project leaves the trash; the scripts it still has there then stand alone.
  if (restored->restoredProjectId) loadTrash();
  if (hooks_.reloadProjects) hooks_.reloadProjects();
  return restored;
}

Status TrashStore::permanentlyDeleteProject(const std::string& projectId) {
  Status deleted = records_.permanentlyDeleteProject(projectId);
  if (deleted.ok()) dropProject(projectId);
  return deleted;
}

Status TrashStore::permanentlyDeleteScript(const std::string& scriptId) {
  Status deleted = records_.permanentlyDeleteScript(scriptId);
  if (deleted.ok()) dropScript(scriptId);
  return deleted;
}

// Goes on after a failure so that one bad item does not keep the rest from being deleted. With
// several failures the first one is returned.
Status TrashStore::emptyTrash() {
  std::optional<Status> firstFailure;
  auto note = [&firstFailure](Status status) {
    if (!status.ok() && !firstFailure) firstFailure = std::move(status);
  };
  // The loops walk copies of the lists, so the stored lists may change without disturbing them.
  for (const json& project : json(trashedProjects())) note(records_.permanentlyDeleteProject(textField(project, "id")));
  for (const json& script : json(trashedScripts())) note(records_.permanentlyDeleteScript(textField(script, "id")));
  if (firstFailure) {
    // What could not be deleted stays in the trash, and is shown there.
    loadTrash();
    return *firstFailure;
  }
  clearTrash();
  return Status::success();
}

// Sets the selection alone and leaves the preview fields as they were; previewScript() and
// closePreview() do both.
void TrashStore::setSelectedTrashItem(std::optional<std::string> id, std::optional<std::string> type) {
  change({{"selectedTrashItemId", textOrNull(id)}, {"selectedTrashItemType", textOrNull(type)}});
}

bool TrashStore::loadTrashedScriptContent(const std::string& id) {
  change({{"isLoadingTrashedContent", true}});
  auto loaded = records_.loadTrashedScript(id);
  // Two cases share this path: a failed read, which is logged, and an empty result for a script
  // not in the trash, which is not. Both clear the preview, or the text of the script shown before
  // would remain under the new selection.
  if (!loaded || !*loaded) {
    if (!loaded) common::logError("Error loading trashed script: " + loaded.errorMessage());
    change({{"trashedScriptContent", nullptr},
            {"trashedScriptTitle", nullptr},
            {"trashedScriptPreview", json::array()},
            {"isLoadingTrashedContent", false}});
    return false;
  }
  const json& script = **loaded;
  const std::string content = textField(script, "content");
  change({{"trashedScriptContent", content},
          {"trashedScriptTitle", textField(script, "title")},
          {"trashedScriptPreview", documentPreview(content)},
          {"isLoadingTrashedContent", false}});
  return true;
}

// Selects before loading, so the item stays selected even when its content cannot be loaded and
// false is returned.
bool TrashStore::previewScript(const std::string& id) {
  setSelectedTrashItem(id, std::string("script"));
  return loadTrashedScriptContent(id);
}

void TrashStore::closePreview() {
  setSelectedTrashItem(std::nullopt, std::nullopt);
  clearTrashedScriptContent();
}

void TrashStore::clearTrashedScriptContent() {
  change({{"trashedScriptContent", nullptr}, {"trashedScriptTitle", nullptr}, {"trashedScriptPreview", json::array()}});
}

// Leaves both loading flags alone. The rows and the count are not named because change() derives
// them from the emptied lists.
void TrashStore::clearTrash() {
  change({{"trashedProjects", json::array()},
          {"trashedScripts", json::array()},
          {"selectedTrashItemId", nullptr},
          {"selectedTrashItemType", nullptr},
          {"trashedScriptContent", nullptr},
          {"trashedScriptTitle", nullptr},
          {"trashedScriptPreview", json::array()}});
}

}  // namespace penlore::store
