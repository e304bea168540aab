/*
 * Owns the open script's editor and the stores and services around it, and sees a script through
 * its life: load, edit, save, version, close. loadAndActivateScript has the service fill the
 * script store, then openEditor builds an editor and an autosave on top and tells the editor
 * observers. Edits leave by two routes, as patches to the front end and through the autosave to
 * the database. Order matters whenever a script is left: observers let go first, then the autosave
 * flushes, and only then is the editor destroyed. Callbacks that may run late hold a weak alive_
 * and test it before using the session.
 */
#include "workspace/script_session.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "common/ids.h"
#include "common/log.h"
#include "editor/editor.h"
#include "editor/cursor_position.h"
#include "editor/editor_patch.h"
#include "editor/stored_form.h"
#include "editor/entity_calculator.h"
#include "store/autosave.h"
#include "store/content_manager.h"
#include "store/search_index.h"
#include "workspace/search_warm_up.h"
#include "store/database.h"
#include "store/edit_journal.h"
#include "store/projects_loader.h"
#include "store/projects_store.h"
#include "store/record_change.h"
#include "store/record_service.h"
#include "store/script_integration.h"
#include "store/script_service.h"
#include "store/script_store.h"
#include "store/sync_queue.h"
#include "store/version_history.h"
#include "workspace/app.h"
#include "workspace/title_page_editor.h"
#include "workspace/page_view.h"
#include "workspace/comments.h"
#include "workspace/statistics_feed.h"
#include "workspace/ui_store.h"

namespace penlore::workspace {

namespace {

// A missing field and one that is not a string both read as empty, so callers need no check of
// their own.
std::string stringField(const Json& record, const char* name) {
  auto found = record.find(name);
  return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Script store fields that stay in the core: the document travels as editor patches, and the
// derived lists reach the views that read them as the scene sidebar's items, the list views'
// lists and the tree's per-script lists.
const std::set<std::string> kUnmirroredScriptFields = {"editorContent", "importContent", "cursorPosition",
                                                       "scenes",        "outlines",      "characters",
                                                       "locations",     "props"};

// Builds the answer from the requested names only; a name not listed here is skipped. No active
// item is sent as null.
Json projectFields(const store::ProjectsStore& projects, const std::vector<std::string>& fields) {
  Json out = Json::object();
  for (const auto& field : fields) {
    if (field == "privateProjects") out[field] = projects.privateProjects();
    if (field == "publicProjects") out[field] = projects.publicProjects();
    if (field == "scriptChildren") out[field] = projects.scriptChildren();
    if (field == "isLoadingProjects") out[field] = projects.isLoadingProjects();
    if (field == "activeItemId") {
      out[field] = projects.activeItemId() ? Json(*projects.activeItemId()) : Json(nullptr);
    }
  }
  return out;
}

}  // namespace

// Builds the stores first and then what works on them. ui_ may still be null at this point, so the
// callbacks that use it test it when they are called.
ScriptSession::ScriptSession(App& app, store::Database& database, store::SyncQueue& queue)
    : app_(app),
      database_(database),
      content_(std::make_unique<store::ContentManager>()),
      records_(std::make_unique<store::RecordService>(database, queue)),
      scripts_(std::make_unique<store::ScriptStore>()),
      projects_(std::make_unique<store::ProjectsStore>()),
      service_(std::make_unique<store::ScriptService>(app.scheduler(), *records_, *content_, *scripts_, *projects_)),
      calculator_(std::make_unique<editor::EntityCalculator>(app.scheduler())),
      integration_(std::make_unique<store::ScriptIntegration>(app.scheduler(), *service_, *scripts_, *projects_,
                                                              *calculator_)),
      titlePage_(std::make_unique<TitlePageEditor>(app.scheduler(), *scripts_, *records_)),
      cancellation_(std::make_shared<std::string>()),
      restore_(std::make_unique<LastScriptRestore>(restoreHooks())),
      journal_(std::make_shared<store::EditJournal>(database.file().parent_path() / "journal")),
      pageView_(std::make_unique<PageView>(app, [this] { return ui_ && ui_->value("paginationEnabled") == true; })) {
  // Work handed over here runs on the session's compression threads, which the version history
  // shares.
  service_->setCompressionWorker([this](std::function<void()> work) { compressionThreads_.run(std::move(work)); });
  comments_ = std::make_unique<InlineComments>(app.scheduler(), *scripts_, *records_, [this] { return editor_.get(); },
                                               [this] { return activeScriptId_; });
  statistics_ = std::make_unique<StatisticsFeed>(app, *scripts_);
  searchIndex_ = std::make_unique<store::SearchIndex>(database);
  searchWarmUp_ = std::make_unique<SearchWarmUp>(app.scheduler(), database, *searchIndex_,
                                                 [this](std::function<void()> work) { searchThreads_.run(std::move(work)); });
  observeEditor([this](editor::Editor* editor) { pageView_->attach(editor); });
  createVersionHistory();
  forwardStores();
  // Comes last because it starts saves, which need the service's worker and the version hooks
  // already in place.
  saveJournaledScripts();
}

// Gives the version history its view of the open script and hooks it into the service and the
// integration: saved content is reported to it, leaving a script finishes its version, and
// activating one starts automatic versioning.
void ScriptSession::createVersionHistory() {
  store::VersionSources sources;
  // The open editor's document (the store's copy trails it by the autosave's delay); before the
  // editor of a script just activated exists, the loaded content. A document without text is
  // no content.
  sources.editorContent = [this]() -> std::string {
    // While a script is being switched the store can already name the new one and the editor still
    // hold the old. The ids must agree before the editor is believed, or one script's text would
    // be versioned under another.
    if (editor_ && scripts_->activeScriptId() == activeScriptId_) {
      const editor::Document& doc = editor_->document();
      bool blank = doc.size() <= 1;
      for (std::size_t i = 0; blank && i < doc.size(); ++i) blank = doc.block(i).text().empty();
      return blank ? std::string() : editor::writeStoredDocument(doc);
    }
    return scripts_->editorContent().value_or("");
  };
  sources.cursorPosition = [this]() -> std::optional<std::string> {
    if (editor_ && scripts_->activeScriptId() == activeScriptId_) {
      if (auto position = editor_->cursorPosition()) return editor::writeCursorPosition(*position);
    }
    // Also used when the editor has no caret position to give: the last stored one is better than
    // none.
    return scripts_->cursorPosition();
  };
  sources.userId = [this] { return userId_; };
  // The restored caret reaches the view with the restored document, in the same patch.
  sources.moveCaret = [this](const std::string& cursorRecord) {
    if (editor_ && scripts_->activeScriptId() == activeScriptId_) (void)editor_->restoreCursorPosition(cursorRecord, true);
  };
  versions_ = std::make_unique<store::VersionHistory>(app_.scheduler(), *service_, *scripts_, std::move(sources));
  versions_->setWorker([this](std::function<void()> work) { compressionThreads_.run(std::move(work)); });
  integration_->setOnContentSaved(
      [this](const std::string& content, const std::string& scriptId) {
        if (versions_) versions_->contentChanged(content, scriptId);
      });
  // `proceed` carries the load onward, so each branch has to pass it on or call it; dropping it
  // would leave the next script unopened.
  service_->setFinishPrevious(
      [this](const std::string&, std::function<void()> proceed) {
        if (!versions_) return proceed();
        versions_->finishScript(std::move(proceed));
      });
  service_->setOnActivated([this](const std::string& scriptId) {
    if (versions_) versions_->startAutoVersioning(scriptId);
  });
}

// For each journaled script, compares the journal with the stored content and saves what the
// record lacks. A script whose record cannot be read is passed over and its journal kept.
void ScriptSession::saveJournaledScripts() {
  // Typing a kill kept from the last save, in scripts that may not be opened again soon: it is
  // saved now (the derived records follow when the script is next opened). The journals of
  // another running process of the same data folder are its own.
  if (!journal_->ownsDirectory()) return;
  std::weak_ptr<bool> alive = alive_;
  for (const std::string& scriptId : journal_->journaledScripts()) {
    std::optional<Json> record = service_->readScript(scriptId);
    if (!record) continue;
    std::optional<std::string> recovered = journal_->recover(scriptId, stringField(*record, "content"));
    // Nothing to recover means the record already has what the journal holds, so the journal is
    // dropped.
    if (!recovered) {
      journal_->discard(scriptId);
      continue;
    }
    service_->saveScript(Json{{"id", scriptId}, {"content", *recovered}},
                         [this, alive, scriptId](common::Result<Json> saved) {
                           if (alive.expired() || !saved.ok()) return;
                           // Discarded only once the save has succeeded; after a failure the
                           // journal stays and is tried again at the next start.
                           journal_->discard(scriptId);
                         });
  }
}

// alive_ is reset first so that late callbacks give up. The flush needs the autosave, and the
// autosave refers to the editor, so they go in that order, with the observers released before the
// editor is destroyed. drainSaves then deals with the saves the flush queued, while the stores
// still exist.
ScriptSession::~ScriptSession() {
  alive_.reset();
  flush();
  autosave_.reset();
  editorChanged(nullptr);
  editor_.reset();
  service_->drainSaves();
  scripts_->unobserve(scriptsObserver_);
  projects_->unobserve(projectsObserver_);
}

// Sends store changes to the front end. A change of "scenes" and "isLoadingScript" together sends
// only the second; a change of "scenes" alone sends nothing.
void ScriptSession::forwardStores() {
  scriptsObserver_ = scripts_->observe([this](const store::Observable::Fields& fields) {
    std::vector<std::string> mirrored;
    for (const auto& field : fields) {
      if (!kUnmirroredScriptFields.count(field)) mirrored.push_back(field);
    }
    if (mirrored.empty()) return;
    app_.emit("store", Json{{"store", "ScriptStore"}, {"changes", scripts_->snapshot(mirrored)}});
  });
  projectsObserver_ = projects_->observe([this](const store::Observable::Fields& fields) {
    app_.emit("store", Json{{"store", "ProjectsStore"}, {"changes", projectFields(*projects_, fields)}});
  });
}

// The anonymous flag is taken over even when the id is unchanged. Only a new id reaches the
// restore and the preferences.
void ScriptSession::setUser(const std::string& userId, bool anonymous) {
  anonymous_ = anonymous;
  if (userId == userId_) return;
  userId_ = userId;
  restore_->userChanged(userId);
  storeActiveScriptInPreferences();
}

void ScriptSession::saveRecord(const char* collection, const Json& record, common::Completion<void> done) {
  // The save may be retried on the scheduler after this returns (another process holds the
  // database), so the completion owns everything it refers to.
  std::weak_ptr<bool> alive = alive_;
  records_->saveRecord(collection, record, [alive, done = std::move(done)](common::Result<Json> result) {
    // The completion is optional: with none given, the outcome is dropped.
    if (!done) return;
    if (alive.expired()) return done(common::Status::failure("The workspace closed"));
    done(result.ok() ? common::Status::success() : common::Status(result.error()));
  });
}

// Fills the projects store for the current user, so the user must be set first; the search warm-up
// then starts for the same user.
void ScriptSession::loadProjects() {
  store::loadProjectsFromDB(*projects_, *records_, userId_, anonymous_);
  searchWarmUp_->start(userId_);
}

bool ScriptSession::scriptExists(const std::string& scriptId) const { return projects_->scriptExists(scriptId); }

// Answers false when projects exist and true once the sample is open. The steps form a chain:
// project record, script record, tree entry, load. Each starts only after the one before
// succeeded; an error ends the chain through `failed`, and a session that closed meanwhile answers
// false.
void ScriptSession::runFirstTimeCheck(const std::string& sampleDocument, common::Completion<bool> done) {
  loadProjects();
  if (!projects_->privateProjects().empty() || !projects_->publicProjects().empty()) {
    common::logInfo("[FirstTimeSetup] Returning user, skipping sample project creation");
    return done(false);
  }
  common::logInfo("[FirstTimeSetup] First-time user detected, creating sample project...");
  auto failed = [done](const common::Error& error) {
    common::logError("[FirstTimeSetup] Error creating sample project: " + error.message);
    done(common::Result<bool>(error));
  };
  const std::string projectId = common::randomRecordId("project");
  const std::string scriptId = common::randomRecordId("script");
  // The project names the script by an id drawn beforehand, so it does not have to be written
  // again once the script exists.
  const Json project = {{"id", projectId},
                        {"name", kSampleProjectName},
                        {"isPrivate", true},
                        {"userId", userId_},
                        {"scriptIds", Json::array({scriptId})}};
  std::weak_ptr<bool> alive = alive_;
  // The sample is stored whole with the script, so a first start that ends at once (a kill while
  // the writer types) still finds it; the editor then opens it as stored content.
  auto createScript = [this, alive, projectId, scriptId, sampleDocument, failed, done](common::Status saved) {
    if (alive.expired()) return done(false);
    if (!saved.ok()) return failed(saved.error());
    service_->saveScript(
        Json{{"id", scriptId}, {"title", kSampleScriptTitle}, {"projectId", projectId}, {"content", sampleDocument}},
        [this, alive, projectId, scriptId, failed, done](common::Result<Json> scriptSaved) {
          if (alive.expired()) return done(false);
          if (!scriptSaved.ok()) return failed(scriptSaved.error());
          // The tree is changed only after both records are stored, so the sidebar offers nothing
          // that could not be loaded.
          addSampleToTree(projectId, scriptId);
          loadAndActivateScript(scriptId, [alive, failed, done](common::Status opened) {
            if (alive.expired()) return done(false);
            if (!opened.ok()) return failed(opened.error());
            common::logInfo("[FirstTimeSetup] Sample project setup complete");
            done(true);
          });
        });
  };
  saveRecord("projects", project, std::move(createScript));
}

// Changes a copy and sets it back, because it is the setter that notifies the observers; the new
// project goes to the end.
void ScriptSession::addSampleToTree(const std::string& projectId, const std::string& scriptId) {
  Json tree = projects_->privateProjects();
  tree.push_back(Json{{"id", projectId},
                      {"name", kSampleProjectName},
                      {"scripts", Json::array({store::newScriptSummary(scriptId, kSampleScriptTitle)})}});
  projects_->setPrivateProjects(tree);
}

void ScriptSession::restoreLastActiveScript(std::function<void()> done) { restore_->attempt(std::move(done)); }

// Lets the restore ask about the session without knowing it. The hooks read the members when
// called, not here, since this runs during construction. alive_ is the exception: it is copied
// here and so must be initialised before restore_.
LastScriptHooks ScriptSession::restoreHooks() {
  LastScriptHooks hooks;
  hooks.projectsLoading = [this] { return projects_->isLoadingProjects(); };
  hooks.lastActiveScriptId = [this]() -> std::optional<std::string> {
    return ui_ ? ui_->lastActiveScriptId() : std::nullopt;
  };
  hooks.hasActiveScript = [this] { return !activeScriptId_.empty(); };
  hooks.noProjects = [this] { return projects_->privateProjects().empty() && projects_->publicProjects().empty(); };
  hooks.scriptExists = [this](const std::string& id) { return scriptExists(id); };
  std::weak_ptr<bool> alive = alive_;
  hooks.loadAndActivateScript = [this, alive](const std::string& id, common::Completion<void> done) {
    if (alive.expired()) return done(common::Status::failure("The workspace closed"));
    loadAndActivateScript(id, std::move(done));
  };
  hooks.clearLastActiveScript = [this, alive] {
    if (!alive.expired()) clearLastActiveScript();
  };
  return hooks;
}

void ScriptSession::clearLastActiveScript() {
  if (ui_) ui_->clearLastActiveScript();
}

// The preferences record the open script; a write that changes nothing is skipped by the store.
void ScriptSession::storeActiveScriptInPreferences() {
  // Needs the script, the user and the UI store. Both setUser and openEditor call this, so the
  // write happens whichever of the script and the user arrives last.
  if (!activeScriptId_.empty() && !userId_.empty() && ui_) ui_->savePreferences();
}

// The shared cancellation string holds the script wanted last. If B is asked for while A is still
// loading, the string changes from A to B under the running load, which can then end as cancelled
// instead of opening over B.
void ScriptSession::loadAndActivateScript(const std::string& scriptId, common::Completion<void> done) {
  *cancellation_ = scriptId;
  std::weak_ptr<bool> alive = alive_;
  service_->loadAndActivateScript(scriptId, cancellation_, [this, alive, scriptId, done](store::LoadOutcome outcome) {
    if (alive.expired()) return done(common::Status::failure("The workspace closed"));
    if (outcome.cancelled) return done(common::Status::failure("Script load cancelled"));
    if (!outcome.success) return done(common::Status::failure(outcome.error));
    // Typing that a kill or power cut kept from the last save comes back as an edit, so it is
    // saved like one (and can be undone).
    std::optional<std::string> recovered = journal_->recover(scriptId, scripts_->editorContent().value_or(""));
    // The journal was read just before this on purpose: the autosave created inside is handed the
    // same journal.
    openEditor(scriptId);
    if (recovered) {
      scripts_->setImportContent(*recovered);
    } else {
      // Once the opening is answered (the writer sees the script first): records that lag
      // behind the content are written again.
      app_.scheduler().post([this, alive, scriptId] {
        // By the time this runs the writer may have opened another script, whose content must not
        // be reconciled under this id.
        if (alive.expired() || activeScriptId_ != scriptId) return;
        integration_->reconcileEntities(scriptId, scripts_->editorContent().value_or(""));
      });
    }
    done(common::Status::success());
  });
}

// Marks the script in the tree before loading, so the mark shows at once and stays if the load
// fails. The view switches to the script only after a successful load.
void ScriptSession::openScript(const std::string& scriptId, common::Completion<void> done) {
  projects_->setActiveItemId(scriptId);
  std::weak_ptr<bool> alive = alive_;
  loadAndActivateScript(scriptId, [this, alive, done = std::move(done)](common::Status loaded) {
    if (loaded.ok() && !alive.expired() && ui_) ui_->navigateToScript();
    if (done) done(std::move(loaded));
  });
}

// Replaces the editor. The observers hear null while the old editor still exists, so they can take
// their listeners off it, and the old autosave is flushed before activeScriptId_ changes.
void ScriptSession::openEditor(const std::string& scriptId) {
  editorChanged(nullptr);
  autosave_.reset();  // flushes into the script it belongs to
  editor_ = std::make_unique<editor::Editor>(app_.scheduler(), editorOptions());
  editor_->addUpdateListener([this](const editor::Editor::UpdateInfo&) { forwardPatchSoon(); });
  activeScriptId_ = scriptId;
  autosave_ = std::make_unique<store::ScriptAutosave>(app_.scheduler(), *editor_, scriptId, *scripts_, *service_,
                                                      *integration_, journal_);
  storeActiveScriptInPreferences();
  // The loaded document is what the front end's next snapshot shows.
  (void)editor_->takePatch();
  // Told last, when the script id and the autosave are in place, because observers may use them at
  // once.
  editorChanged(editor_.get());
}

// Does not call the observer for an editor that is already open; a newcomer has to ask for the
// current one itself. The returned id is what unobserveEditor takes.
ScriptSession::EditorObserverId ScriptSession::observeEditor(std::function<void(editor::Editor*)> observer) {
  const EditorObserverId id = nextEditorObserver_++;
  editorObservers_.emplace(id, std::move(observer));
  return id;
}

void ScriptSession::unobserveEditor(EditorObserverId id) { editorObservers_.erase(id); }

// An observer must not unsubscribe itself from inside this call, since that would erase the entry
// the loop stands on.
void ScriptSession::editorChanged(editor::Editor* editor) {
  for (auto& [id, observer] : editorObservers_) observer(editor);
}

// The callbacks refer to the session, which owns the editor they are given to, and read its state
// at each call, so a later extraction is seen without new options.
editor::EditorOptions ScriptSession::editorOptions() {
  editor::EditorOptions options;
  // The open script's characters as the last extraction found them, in order.
  options.characters = [this] {
    std::vector<std::string> names;
    for (const auto& character : scripts_->characters()) names.push_back(character.name);
    return names;
  };
  // An outline created while the display is off turns the display on.
  options.showOutlines = [this] {
    if (ui_) ui_->setOutlineVisible(true);
  };
  return options;
}

// Leaves out the same fields as forwardStores, so a full snapshot and the later changes describe
// the same set.
Json ScriptSession::scriptStoreJson() const {
  Json fields = scripts_->snapshot();
  for (const auto& field : kUnmirroredScriptFields) fields.erase(field);
  return fields;
}

Json ScriptSession::projectsStoreJson() const {
  return projectFields(*projects_,
                       {"privateProjects", "publicProjects", "scriptChildren", "isLoadingProjects", "activeItemId"});
}

// Gathers the updates of one turn of the loop: the first posts a task, the next ones find
// patchPosted_ set, so three updates give one patch.
void ScriptSession::forwardPatchSoon() {
  if (patchPosted_) return;
  patchPosted_ = true;
  std::weak_ptr<bool> alive = alive_;
  app_.scheduler().post([this, alive] {
    if (alive.expired()) return;
    // Cleared before the patch is sent, so an update caused by sending it can post a task of its
    // own.
    patchPosted_ = false;
    // An editor.apply request takes its own patch at once; what is left came from elsewhere.
    if (editor_ && editor_->hasUntakenChanges()) {
      app_.emit("editor.patch", Json::parse(editor::writePatchJson(editor_->takePatch())));
    }
  });
}

// The version is finished first, while the editor and the active id its sources read are still
// there. The store is emptied last, after the autosave has written what was pending.
void ScriptSession::closeActiveScript() {
  versions_->finishScript({});
  *cancellation_ = std::string();  // a load still running does not open afterwards
  editorChanged(nullptr);
  autosave_.reset();               // flushes into the script it belongs to
  editor_.reset();
  activeScriptId_.clear();
  scripts_->setActiveScript(nullptr);
  scripts_->setActiveScriptId(std::nullopt);
  scripts_->setEditorContent(std::nullopt);
  projects_->setActiveItemId(std::nullopt);
}

// The autosave and the title page go first because their writes may put entries in the queue,
// which is flushed after them.
void ScriptSession::flush() {
  if (autosave_) autosave_->flush();
  titlePage_->flush();
  (void)records_->queue().flush();
}

// True while anything between the last keystroke and the database is unfinished: extraction,
// record writes, queued saves or a version being prepared.
bool ScriptSession::writing() const {
  return calculator_->pending() || scripts_->isCalculatingEntities() || integration_->writesInFlight() > 0 ||
         service_->hasQueuedSaves() || versions_->preparing() > 0;
}

// Starts the outstanding work at once instead of waiting for its delays, then waits for it up to
// limitMs. At time 5000 with a limit of 2000 the wait ends at 7000 at the latest, give or take one
// poll.
void ScriptSession::settle(std::function<void()> done, common::Millis limitMs) {
  // Leaving the script as the window closes keeps a version of what changed since the last one.
  versions_->finishScript({});
  flush();
  calculator_->flush();
  waitUntilWritten(std::move(done), app_.scheduler().now() + limitMs);
}

// Looks again every 10 ms by posting itself, so the loop keeps running the work being waited for.
// `done` is called in each case: all written, deadline passed, or session gone. A limit of 0 does
// not wait at all.
void ScriptSession::waitUntilWritten(std::function<void()> done, common::Millis deadline) {
  if (writing() && app_.scheduler().now() < deadline) {
    std::weak_ptr<bool> alive = alive_;
    app_.scheduler().after(10, [this, alive, done = std::move(done), deadline]() mutable {
      if (alive.expired()) return done();
      waitUntilWritten(std::move(done), deadline);
    });
    return;
  }
  (void)records_->queue().flush();
  done();
}

// Read from the database and not from the store, so it gives the title and project as saved. No
// open script, a failed lookup and a missing record all give null.
Json ScriptSession::activeScriptJson() const {
  if (activeScriptId_.empty()) return nullptr;
  auto found = database_.findById("scripts", activeScriptId_);
  if (!found || !found.value()) return nullptr;
  const Json& record = *found.value();
  const std::string title = stringField(record, "title");
  return Json{{"id", activeScriptId_},
              {"title", title},
              {"projectId", stringField(record, "projectId")}};
}

// Flattens both sections into one list, private projects first, with isPrivate telling which
// section an entry came from. Only ids and names are passed on, and a project without scripts gets
// an empty array.
Json ScriptSession::projectsJson() const {
  Json list = Json::array();
  for (const auto& [section, isPrivate] : {std::pair{&projects_->privateProjects(), true},
                                           std::pair{&projects_->publicProjects(), false}}) {
    for (const Json& project : *section) {
      Json scripts = Json::array();
      for (const Json& script : project.value("scripts", Json::array())) {
        scripts.push_back(Json{{"id", stringField(script, "id")}, {"title", stringField(script, "title")}});
      }
      list.push_back(Json{{"id", stringField(project, "id")},
                          {"name", stringField(project, "name")},
                          {"isPrivate", isPrivate},
                          {"scripts", std::move(scripts)}});
    }
  }
  return list;
}

}  // namespace penlore::workspace
