#include "workspace/script_session.h"

#include <nlohmann/json.hpp>

#include "common/ids.h"
#include "common/log.h"
#include "editor/cursor_position.h"
#include "editor/editor.h"
#include "editor/stored_form.h"
#include "store/content_manager.h"
#include "store/database.h"
#include "store/record_service.h"
#include "store/sync_queue.h"
#include "workspace/app.h"
#include "workspace/window_title.h"

namespace penlore::workspace {

namespace {

std::string stringField(const Json& record, const char* name) {
  auto found = record.find(name);
  return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool inTrash(const Json& project) {
  auto found = project.find("deletedAt");
  return found != project.end() && !found->is_null();
}

}  // namespace

ScriptSession::ScriptSession(App& app, store::Database& database, store::SyncQueue& queue)
    : app_(app),
      database_(database),
      queue_(queue),
      content_(std::make_unique<store::ContentManager>()),
      records_(std::make_unique<store::RecordService>(database, queue_)),
      contentSave_(std::make_unique<common::Debouncer>(app.scheduler(), kSaveDebounceMs)),
      cursorSave_(std::make_unique<common::Debouncer>(app.scheduler(), kSaveDebounceMs)) {
  content_->watch(database_);
}

ScriptSession::~ScriptSession() {
  flush();
  editor_.reset();
  content_->unwatch();
}

void ScriptSession::setUser(const std::string& userId, bool anonymous) {
  anonymous_ = anonymous;
  if (userId == userId_) return;
  userId_ = userId;
  restoreAttempted_ = false;
  storeActiveScriptInPreferences();
}

common::Status ScriptSession::saveRecord(const char* collection, const Json& record) {
  std::optional<common::Status> outcome;
  records_->saveRecord(collection, record, [&outcome](common::Result<Json> result) {
    outcome = result.ok() ? common::Status::success() : common::Status(result.error());
  });
  // A save that met another writer's lock is retried on the scheduler and reports later.
  return outcome.value_or(common::Status::success());
}

std::vector<Json> ScriptSession::loadProjects() const {
  std::vector<Json> projects;
  auto all = database_.find("projects");
  if (!all) {
    common::logError("[Projects] Error loading projects: " + all.errorMessage());
    return projects;
  }
  for (auto& project : all.value()) {
    if (inTrash(project)) continue;
    if (!anonymous_ && stringField(project, "userId") != userId_) continue;
    projects.push_back(std::move(project));
  }
  return projects;
}

bool ScriptSession::scriptExists(const std::string& scriptId) const {
  for (const auto& project : loadProjects()) {
    auto ids = project.find("scriptIds");
    if (ids == project.end() || !ids->is_array()) continue;
    for (const auto& id : *ids) {
      if (id.is_string() && id.get<std::string>() == scriptId) return true;
    }
  }
  return false;
}

common::Result<bool> ScriptSession::runFirstTimeCheck(const std::string& sampleDocument) {
  if (!loadProjects().empty()) {
    common::logInfo("[FirstTimeSetup] Returning user, skipping sample project creation");
    return false;
  }
  common::logInfo("[FirstTimeSetup] First-time user detected, creating sample project...");
  const std::string projectId = common::randomRecordId("project");
  const std::string scriptId = common::randomRecordId("script");
  Json project = {{"id", projectId},
                  {"name", kSampleProjectName},
                  {"isPrivate", true},
                  {"userId", userId_},
                  {"scriptIds", Json::array({scriptId})}};
  Json script = {{"id", scriptId}, {"title", kSampleScriptTitle}, {"projectId", projectId}, {"content", ""}};
  if (auto saved = saveRecord("projects", project); !saved.ok()) {
    common::logError("[FirstTimeSetup] Error creating sample project: " + saved.errorMessage());
    return common::Result<bool>(saved.error());
  }
  if (auto saved = saveRecord("scripts", script); !saved.ok()) {
    common::logError("[FirstTimeSetup] Error creating sample project: " + saved.errorMessage());
    return common::Result<bool>(saved.error());
  }
  app_.emit("store", Json{{"store", "ProjectsStore"}, {"changes", {{"projects", projectsJson()}}}});
  if (auto opened = loadAndActivateScript(scriptId); !opened.ok()) {
    common::logError("[FirstTimeSetup] Error creating sample project: " + opened.errorMessage());
    return common::Result<bool>(opened.error());
  }
  // The sample replaces the empty document as an ordinary edit, so it is saved like one.
  if (auto replaced = editor_->replaceContent(sampleDocument); !replaced.ok()) {
    common::logError("[FirstTimeSetup] Error creating sample project: " + replaced.errorMessage());
    return common::Result<bool>(replaced.error());
  }
  app_.emit("editor.patch", Json::parse(editor::writePatchJson(editor_->takePatch())));
  common::logInfo("[FirstTimeSetup] Sample project setup complete");
  return true;
}

void ScriptSession::restoreLastActiveScript() {
  if (restoreAttempted_ || !activeScriptId_.empty()) return;
  auto prefs = database_.findById("user_preferences", "prefs-" + userId_);
  if (!prefs || !prefs.value()) return;
  const std::string last = stringField(*prefs.value(), "activeScriptId");
  if (last.empty()) return;
  restoreAttempted_ = true;
  if (loadProjects().empty()) {
    common::logInfo("[StatePersistence] No projects found - clearing lastActiveScriptId");
    clearLastActiveScript();
  } else if (scriptExists(last)) {
    common::logInfo("[StatePersistence] Restoring active script: " + last);
    if (auto loaded = loadAndActivateScript(last); !loaded.ok()) {
      common::logError("[StatePersistence] Error restoring active script: " + loaded.errorMessage());
      clearLastActiveScript();
    }
  } else {
    common::logInfo("[StatePersistence] Script " + last + " not found in loaded projects (may be deleted)");
    clearLastActiveScript();
  }
}

void ScriptSession::clearLastActiveScript() {
  common::logInfo("[UIStore] Clearing lastActiveScriptId (script was deleted or not found)");
  (void)saveRecord("user_preferences",
                   Json{{"id", "prefs-" + userId_}, {"userId", userId_}, {"activeScriptId", nullptr}});
}

void ScriptSession::storeActiveScriptInPreferences() {
  if (activeScriptId_.empty() || userId_.empty()) return;
  // Re-opening the recorded script changes nothing, and must not queue a write for sync.
  if (auto prefs = database_.findById("user_preferences", "prefs-" + userId_);
      prefs && prefs.value() && stringField(*prefs.value(), "activeScriptId") == activeScriptId_) {
    return;
  }
  if (auto saved = saveRecord("user_preferences", Json{{"id", "prefs-" + userId_},
                                                       {"userId", userId_},
                                                       {"activeScriptId", activeScriptId_}});
      !saved.ok()) {
    common::logError("[UIStore] Error saving preferences: " + saved.errorMessage());
  }
}

common::Status ScriptSession::loadAndActivateScript(const std::string& scriptId) {
  flush();  // a pending change belongs to the script that is being left
  if (!scriptExists(scriptId)) {
    common::logError("Script metadata not found for ID: " + scriptId);
    return common::Status::failure("Script not found");
  }
  auto found = database_.findById("scripts", scriptId);
  if (!found || !found.value()) {
    common::logError("Script document not found for ID: " + scriptId);
    return common::Status::failure("Script document not found");
  }
  const Json& record = *found.value();
  std::string content = stringField(record, "content");
  if (!content.empty()) {
    auto plain = content_->retrieveContent(scriptId, content, record.value("isCompressed", false));
    if (!plain) {
      common::logError("Script document not found for ID: " + scriptId);
      return common::Status::failure("Script document not found");
    }
    content = std::move(plain).value();
  }

  contentSave_->cancel();
  cursorSave_->cancel();
  editor_ = std::make_unique<editor::Editor>(app_.scheduler());
  activeScriptId_ = scriptId;
  editor_->addChangeListener([this](const editor::Document&, const std::set<std::string>& tags) {
    if (tags.count("skip-initial-load")) return;
    onDocumentChanged(tags.count("scene-reorder") > 0);
  });
  editor_->addUpdateListener([this](const editor::Editor::UpdateInfo& info) {
    if (!info.documentChanged) onSelectionChanged();
  });
  editor_->loadContent(content);
  const std::string cursor = stringField(record, "cursorPosition");
  savedCursor_ = cursor;
  if (!cursor.empty()) editor_->scheduleCursorRestore(cursor);
  storeActiveScriptInPreferences();
  app_.emit("store", Json{{"store", "ScriptStore"},
                          {"changes", {{"activeScriptId", activeScriptId_}, {"activeScript", activeScriptJson()}}}});
  common::logInfo("[ScriptLoader] Successfully activated script: " + stringField(record, "title"));
  return common::Status::success();
}

void ScriptSession::onDocumentChanged(bool immediately) {
  const std::string scriptId = activeScriptId_;
  const std::string content = editor::writeStoredDocument(editor_->document());
  if (immediately) {
    contentSave_->cancel();
    (void)saveContent(scriptId, content);
    return;
  }
  contentSave_->schedule([this, scriptId, content] { (void)saveContent(scriptId, content); });
  onSelectionChanged();
}

void ScriptSession::onSelectionChanged() {
  auto position = editor_->cursorPosition();
  if (!position) return;
  const std::string scriptId = activeScriptId_;
  const std::string cursor = editor::writeCursorPosition(*position);
  if (cursor == savedCursor_) {  // back where it is stored (the restore of an opened script)
    cursorSave_->cancel();
    return;
  }
  cursorSave_->schedule([this, scriptId, cursor] { (void)saveCursor(scriptId, cursor); });
}

common::Status ScriptSession::saveContent(const std::string& scriptId, const std::string& content) {
  const store::StoredContent stored = content_->storeContent(scriptId, content);
  store::ContentManager::OwnWrite own(*content_, scriptId);
  auto saved = saveRecord("scripts", Json{{"id", scriptId},
                                          {"content", stored.content},
                                          {"isCompressed", stored.strategy.isCompressed},
                                          {"originalSize", stored.strategy.originalSize},
                                          {"compressedSize", stored.strategy.storedSize}});
  if (!saved.ok()) common::logError("[Script Integration] Error saving script: " + saved.errorMessage());
  return saved;
}

common::Status ScriptSession::saveCursor(const std::string& scriptId, const std::string& cursor) {
  auto saved = saveRecord("scripts", Json{{"id", scriptId}, {"cursorPosition", cursor}});
  if (saved.ok() && scriptId == activeScriptId_) savedCursor_ = cursor;
  if (!saved.ok()) common::logError("[Script Integration] Error saving cursor position: " + saved.errorMessage());
  return saved;
}

void ScriptSession::flush() {
  if (contentSave_) contentSave_->flush();
  if (cursorSave_) cursorSave_->flush();
  (void)queue_.flush();
}

Json ScriptSession::activeScriptJson() const {
  if (activeScriptId_.empty()) return nullptr;
  auto found = database_.findById("scripts", activeScriptId_);
  if (!found || !found.value()) return nullptr;
  const Json& record = *found.value();
  const std::string title = stringField(record, "title");
  return Json{{"id", activeScriptId_},
              {"title", title},
              {"projectId", stringField(record, "projectId")},
              {"windowTitle", windowTitle("script", title)}};
}

Json ScriptSession::projectsJson() const {
  Json list = Json::array();
  for (const auto& project : loadProjects()) {
    Json scripts = Json::array();
    if (auto ids = project.find("scriptIds"); ids != project.end() && ids->is_array()) {
      for (const auto& id : *ids) {
        if (!id.is_string()) continue;
        auto script = database_.findById("scripts", id.get<std::string>());
        if (!script || !script.value()) continue;
        scripts.push_back(Json{{"id", id}, {"title", stringField(*script.value(), "title")}});
      }
    }
    list.push_back(Json{{"id", stringField(project, "id")},
                        {"name", stringField(project, "name")},
                        {"isPrivate", project.value("isPrivate", true)},
                        {"scripts", std::move(scripts)}});
  }
  return list;
}

}  // namespace penlore::workspace
