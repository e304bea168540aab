/*
 * Queues content saves per script, packs the text and writes it, and loads a script from the
 * database into the script store. A content save passes through startNext, writeCurrent and
 * writtenCurrent, with a detour over a worker and finishCurrent when the text is large; the entry
 * in `queues_` is the state they share. Saves without content go straight to the record service
 * unless a busy database holds a content save back. Loading runs from loadAndActivateScript to
 * continueLoad, which reads first and touches the store's lists only after the cancellation check.
 * Callbacks that may outlive the service test `alive_` before using it.
 */
#include "store/script_service.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "common/log.h"
#include "store/content_manager.h"
#include "store/database.h"
#include "store/projects_store.h"
#include "store/record_service.h"
#include "store/script_store.h"
#include "store/version_records.h"

namespace penlore::store {

using nlohmann::json;

namespace {

// A missing key, a null and a value of another type all come back as "", so callers test for
// emptiness only.
std::string stringField(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Keys the record lacks are left out of the result instead of set to null; a key present with null
// is copied as null.
json pick(const json& record, std::initializer_list<const char*> keys) {
  json out = json::object();
  for (const char* key : keys) {
    auto it = record.find(key);
    if (it != record.end()) out[key] = *it;
  }
  return out;
}

}  // namespace

// `record` holds the fields without the text, which stays plain in `content` until recordToWrite
// puts the stored form in.
struct ScriptService::QueuedSave {
  json record;
  std::string content;
  std::vector<common::Completion<json>> done;

  // Takes in a newer save of the same script: its fields win, its content is the one written.
  void absorb(QueuedSave&& newer) {
    // Key by key: {title: "A"} taking in {cursorPosition: "5"} keeps both fields. The completions
    // line up oldest first and are answered by one write.
    for (auto it = newer.record.begin(); it != newer.record.end(); ++it) record[it.key()] = it.value();
    content = std::move(newer.content);
    for (auto& d : newer.done) done.push_back(std::move(d));
  }
};

// The worker fills `packed` before it sets the promise, and the service reads it only after the
// promise or the task posted behind it.
struct ScriptService::CompressionResult {
  CompressedContent packed;
};

ScriptService::ScriptService(common::Scheduler& scheduler, RecordService& records,
                             ContentManager& content, ScriptStore& scripts,
                             ProjectsStore& projects)
    : scheduler_(scheduler),
      records_(records),
      content_(content),
      scripts_(scripts),
      projects_(projects),
      alive_(std::make_shared<bool>(true)) {
  content_.watch(records_.database());
}

ScriptService::~ScriptService() {
  // The queue is drained while `alive_` is still true and the database still watched. Once the
  // flag is false, timers, posted tasks and write completions that arrive late return without
  // touching the destroyed object.
  drainSaves();
  *alive_ = false;
  content_.unwatch();
}

// Chooses one of three routes: refused without an id, handed straight to the record service, or
// queued when there is text to pack. A queued save starts at once only if no other save of that
// script is under way.
void ScriptService::saveScript(const json& record, common::Completion<json> done) {
  std::string id = record.is_object() ? stringField(record, "id") : std::string();
  if (id.empty()) {
    if (done) done(common::Error{"Script ID is required", kValidationError});
    return;
  }
  auto content = record.find("content");
  if (content == record.end()) {
    // Behind a content save that waits (the database is busy), the fields join it.
    if (auto queue = queues_.find(id);
        queue != queues_.end() && queue->second.waiting && queue->second.busyBackoff > 0) {
      // Written on its own, a newer title would be overwritten when the older queued record is
      // retried. Merged here, title "B" replaces a queued title "A", and the completion is
      // answered with the joint write.
      QueuedSave& waiting = *queue->second.waiting;
      for (auto it = record.begin(); it != record.end(); ++it) waiting.record[it.key()] = it.value();
      if (done) waiting.done.push_back(std::move(done));
      return;
    }
    // A caret or title save leaves the content, and so the cached texts, as they are.
    ContentManager::OwnWrite own(content_, id);
    records_.saveScript(record, std::move(done));
    return;
  }
  if (!content->is_string() || content->get_ref<const std::string&>().empty()) {
    records_.saveScript(record, std::move(done));
    return;
  }
  // The text is kept once, in `content`; recordToWrite later sets the record's "content" to the
  // stored form.
  QueuedSave save{record, content->get<std::string>(), {}};
  save.record.erase("content");
  if (done) save.done.push_back(std::move(done));
  ScriptQueue& queue = queues_[id];
  if (queue.waiting) {
    queue.waiting->absorb(std::move(save));
  } else {
    queue.waiting = std::make_shared<QueuedSave>(std::move(save));
  }
  // After a busy database the next attempt waits for its timer.
  if (!queue.current && !queue.busyRetry) startNext(id);
}

// The stored form and its sizes are set last, so they replace fields of the same names that the
// caller passed in.
json ScriptService::recordToWrite(const QueuedSave& save, const StoredContent& stored) const {
  json toSave = save.record;
  toSave["content"] = stored.content;
  toSave["isCompressed"] = stored.strategy.isCompressed;
  toSave["originalSize"] = stored.strategy.originalSize;
  toSave["compressedSize"] = stored.strategy.storedSize;
  return toSave;
}

// The limit counts bytes and is inclusive: with the default of 262144, a text of 262143 bytes is
// packed on the spot and one of 262144 goes to the worker. An empty `worker` keeps all packing on
// the calling thread.
void ScriptService::setCompressionWorker(Worker worker, std::size_t minimumBytes) {
  worker_ = std::move(worker);
  workerMinimumBytes_ = minimumBytes;
}

// An entry stays in the map while its save is compressed, written or waiting for a retry, so those
// count as queued too.
bool ScriptService::hasQueuedSaves() const { return !queues_.empty(); }

// Expects that no save of this script is current. Moves the waiting save into that place, or drops
// the entry, and with it the backoff, when nothing waits.
void ScriptService::startNext(const std::string& id) {
  ScriptQueue& queue = queues_[id];
  if (!queue.waiting) {
    queues_.erase(id);
    return;
  }
  queue.current = std::move(queue.waiting);
  // Each started save gets a fresh number. Results that come back with an older one are ignored in
  // finishCurrent and writtenCurrent.
  queue.token = ++nextToken_;
  if (!worker_ || queue.current->content.size() < workerMinimumBytes_) {
    writeCurrent(id, content_.storeContent(id, queue.current->content));
    return;
  }
  // Result and promise are shared with the worker, so its late writes still have a valid target
  // after the queue entry or the service is gone.
  auto result = std::make_shared<CompressionResult>();
  auto promise = std::make_shared<std::promise<void>>();
  queue.result = result;
  queue.compressed = promise->get_future().share();
  std::string content = queue.current->content;
  std::uint64_t token = queue.token;
  auto alive = alive_;
  common::Scheduler& scheduler = scheduler_;
  // On the worker thread only the copied text, the result, the promise and the scheduler are used;
  // `alive` and `this` are touched in the posted task. The scheduler must therefore outlive work
  // handed to the worker.
  worker_([content = std::move(content), result, promise, &scheduler, alive, this, id, token] {
    result->packed = compressContent(content);
    promise->set_value();
    scheduler.post([alive, this, id, token] {
      if (*alive) finishCurrent(id, token);
    });
  });
}

void ScriptService::finishCurrent(const std::string& id, std::uint64_t token) {
  auto it = queues_.find(id);
  // The save may have been written by drainSaves, or replaced by a later one, while the worker was
  // busy; its result is then dropped.
  if (it == queues_.end() || !it->second.current || it->second.token != token || !it->second.result) return;
  ScriptQueue& queue = it->second;
  std::shared_ptr<CompressionResult> result = std::move(queue.result);
  writeCurrent(id, content_.storeCompressed(id, queue.current->content, std::move(result->packed)));
}

// Shared end of both packing routes. The token is copied before the write because the completion
// may erase the entry; `queue` is not used after the call.
void ScriptService::writeCurrent(const std::string& id, StoredContent stored) {
  ScriptQueue& queue = queues_[id];
  json toSave = recordToWrite(*queue.current, stored);
  std::uint64_t token = queue.token;
  auto alive = alive_;
  ContentManager::OwnWrite own(content_, id);
  records_.saveScript(toSave, [this, alive, id, token](common::Result<json> result) {
    if (*alive) writtenCurrent(id, token, std::move(result));
  });
}

// A busy database puts the save back in the queue; any other outcome goes to the completions, and
// then the next waiting save starts.
void ScriptService::writtenCurrent(const std::string& id, std::uint64_t token, common::Result<json> result) {
  auto it = queues_.find(id);
  if (it == queues_.end() || !it->second.current || it->second.token != token) return;
  ScriptQueue& queue = it->second;
  if (!result && result.error().code == kBusyError) {
    // Another process holds the database: the content stays queued, newer saves join it, and
    // nobody hears of it before it is written.
    std::shared_ptr<QueuedSave> save = std::move(queue.current);
    // The failed save is the older one, so it absorbs the waiting one and not the reverse: newer
    // fields and text win, and the older completions stay in front.
    if (queue.waiting) save->absorb(std::move(*queue.waiting));
    queue.waiting = std::move(save);
    // Successive busy answers wait 100, 200, 400, 800 and then 1000 ms each time, since 1600 is
    // cut to the maximum.
    queue.busyBackoff = queue.busyBackoff == 0 ? kBusySaveRetryFirst
                                               : std::min(kBusySaveRetryMax, queue.busyBackoff * 2);
    common::logWarning("[ScriptService] Database busy, saving script " + id + " again in " +
                       std::to_string(queue.busyBackoff) + " ms");
    auto alive = alive_;
    queue.busyRetry = scheduler_.after(queue.busyBackoff, [this, alive, id] {
      if (!*alive) return;
      auto again = queues_.find(id);
      if (again == queues_.end()) return;
      // Zero means that no timer is pending. Left set, it would keep saveScript from starting this
      // script's later saves.
      again->second.busyRetry = 0;
      if (!again->second.current) startNext(id);
    });
    return;
  }
  // The save is taken out of the queue before its completions run, so one that calls saveScript
  // for the same script finds the place free. The local pointer keeps the list being walked alive.
  std::shared_ptr<QueuedSave> save = std::move(queue.current);
  if (result) queue.busyBackoff = 0;
  for (auto& done : save->done)
    if (done) done(result);
  // The completions may have asked for further saves of this script.
  auto again = queues_.find(id);
  if (again != queues_.end() && !again->second.current && !again->second.busyRetry) startNext(id);
}

// The three seconds are shared by all scripts, yet each save gets at least one attempt. One still
// busy after the deadline is reported to its completions with that error.
void ScriptService::drainSaves() {
  // The application is closing: every queued save is written now, waiting (bounded) for a busy
  // database instead of a timer that would never fire.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!queues_.empty()) {
    auto it = queues_.begin();
    // A copy, because the key is destroyed with the entry while the id is still needed.
    const std::string id = it->first;
    ScriptQueue& queue = it->second;
    if (queue.busyRetry) {
      scheduler_.cancel(queue.busyRetry);
      queue.busyRetry = 0;
    }
    if (!queue.current) {
      if (!queue.waiting) {
        queues_.erase(it);
        continue;
      }
      queue.current = std::move(queue.waiting);
      queue.token = ++nextToken_;
      // A packed result left from an earlier save must not be paired with this one's text.
      queue.result.reset();
    }
    StoredContent stored;
    // A zero wait asks without blocking, and a ready future also guarantees that the worker's
    // write to `packed` is visible here.
    if (queue.result && queue.compressed.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      stored = content_.storeCompressed(id, queue.current->content, std::move(queue.result->packed));
    } else {
      // A compression the worker has not finished (it may be queued behind others, or stuck) is
      // done here instead of waited for; the worker's late result finds its save gone.
      stored = content_.storeContent(id, queue.current->content);
    }
    queue.result.reset();
    json toSave = recordToWrite(*queue.current, stored);
    std::optional<common::Result<json>> outcome;
    while (true) {
      ContentManager::OwnWrite own(content_, id);
      // The last attempt number: the write completes before returning, without a timer.
      records_.saveRecord("scripts", toSave, [&outcome](common::Result<json> r) { outcome = std::move(r); },
                          kMaxSaveAttempts);
      // `outcome` is read straight away, which relies on the write having called back before
      // saveRecord returned. Only a busy answer before the deadline leads to another round.
      if (*outcome || outcome->error().code != kBusyError || std::chrono::steady_clock::now() >= deadline) break;
      outcome.reset();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::shared_ptr<QueuedSave> save = std::move(queue.current);
    queue.result.reset();
    // If a newer save waits, the entry stays and the outer loop comes back for it. Completions run
    // afterwards, and any save they queue is picked up by the same loop.
    if (!queue.waiting) queues_.erase(id);
    for (auto& done : save->done)
      if (done) done(*outcome);
  }
}

std::optional<json> ScriptService::readScript(const std::string& scriptId) {
  auto found = records_.database().findById("scripts", scriptId);
  if (!found) {
    common::logError("Error loading script: " + found.errorMessage());
    return std::nullopt;
  }
  if (!*found) return std::nullopt;
  json record = std::move(**found);
  auto content = record.find("content");
  auto compressed = record.find("isCompressed");
  // Content is unpacked only if `isCompressed` is a true boolean. The flag keeps its value in the
  // returned record although the text is then plain.
  if (content != record.end() && content->is_string() && compressed != record.end() &&
      compressed->is_boolean() && compressed->get<bool>()) {
    auto plain = content_.retrieveContent(scriptId, content->get_ref<const std::string&>(), true);
    if (!plain) {
      common::logError("Error loading script: " + plain.errorMessage());
      return std::nullopt;
    }
    *content = std::move(*plain);
  }
  // A save still queued is newer than the record.
  if (auto queued = queues_.find(scriptId); queued != queues_.end()) {
    // The waiting save was asked for after the current one, so it is preferred.
    const auto& latest = queued->second.waiting ? queued->second.waiting : queued->second.current;
    if (latest) {
      for (auto it = latest->record.begin(); it != latest->record.end(); ++it) record[it.key()] = it.value();
      record["content"] = latest->content;
    }
  }
  return record;
}

bool ScriptService::scriptExists(const std::string& scriptId) const {
  return projects_.scriptExists(scriptId);
}

// Ids count up from 1 and are not reused, so removing one twice cannot hit another hook.
std::uint64_t ScriptService::addLeaveHook(LeaveHook hook) {
  leaveHooks_.emplace_back(++lastHookId_, std::move(hook));
  return lastHookId_;
}

void ScriptService::removeLeaveHook(std::uint64_t id) {
  std::erase_if(leaveHooks_, [&](const auto& entry) { return entry.first == id; });
}

// The flag is cleared before `done` runs, so a load started from inside `done` keeps its own
// loading flag.
void ScriptService::finishLoad(const std::function<void(LoadOutcome)>& done, LoadOutcome outcome) {
  scripts_.setIsLoadingScript(false);
  if (done) done(std::move(outcome));
}

// An unknown script fails before the loading flag is raised. Otherwise the leave hooks run, then
// the previous script is finished, then the reads are scheduled; each later stage holds copies of
// its arguments, as the caller's may be gone by then.
void ScriptService::loadAndActivateScript(const std::string& scriptId,
                                          CancellationRef cancellation,
                                          std::function<void(LoadOutcome)> done) {
  json summary = projects_.findScript(scriptId);
  if (summary.is_null()) {
    common::logError("Script metadata not found for ID: " + scriptId);
    if (done) done(LoadOutcome{false, false, "Script not found"});
    return;
  }
  scripts_.setIsLoadingScript(true);

  // Whatever is pending for the script being left goes to that script first.
  std::optional<std::string> previous = scripts_.activeScriptId();
  if (previous && *previous != scriptId) {
    // Iterates over a copy, since a hook may add or remove hooks while it runs.
    auto hooks = leaveHooks_;
    for (auto& [id, hook] : hooks) hook(*previous);
  }

  auto alive = alive_;
  auto afterPrevious = [this, alive, scriptId, cancellation, summary, done] {
    if (!*alive) return;
    scripts_.clearVersions();
    scripts_.clearNotes();
    auto reads = [this, alive, scriptId, cancellation, summary, done] {
      if (*alive) continueLoad(scriptId, cancellation, summary, done);
    };
    if (readGate_)
      readGate_(scriptId, std::move(reads));
    else
      scheduler_.post(std::move(reads));
  };
  // Unlike the leave hooks, this also runs when the same script is loaded again. The load goes on
  // only when the hook calls `proceed`; until then the loading flag stays up.
  if (finishPrevious_ && previous)
    finishPrevious_(*previous, std::move(afterPrevious));
  else
    afterPrevious();
}

// Reads everything, checks for cancellation, converts the records and only then fills the store.
void ScriptService::continueLoad(const std::string& scriptId, const CancellationRef& cancellation,
                                 const json& summary,
                                 const std::function<void(LoadOutcome)>& done) {
  try {
    std::optional<json> script = readScript(scriptId);
    std::optional<json> metadata = records_.loadScriptMetadata(scriptId);
    std::vector<json> scenes = records_.loadScenes(scriptId);
    std::vector<json> outlines = records_.loadOutlines(scriptId);
    std::vector<json> characters = records_.loadCharacters(scriptId);
    std::vector<json> locations = records_.loadLocations(scriptId);
    std::vector<json> props = records_.loadProps(scriptId);
    std::vector<json> notes = records_.loadNotes(scriptId);
    Query versionQuery;
    versionQuery.whereField = "scriptId";
    versionQuery.whereEquals = scriptId;
    versionQuery.orderBy = "createdAt";
    versionQuery.descending = true;
    // The summaries only: a long script's versions are not read whole to list them.
    auto versionRecords = records_.database().findFields(
        "script_versions",
        {"id", "scriptId", "versionNumber", "title", "cursorPosition", "createdAt", "createdBy", "isAutoSave",
         "isCompressed", "originalSize", "compressedSize", "sceneCount", "characterCount", "wordCount"},
        versionQuery);
    // If the version query fails, the script still opens, with an empty version list.
    std::vector<json> versions = versionRecords ? std::move(*versionRecords) : std::vector<json>{};

    // Asked for A and then B, the cell holds "B" when A's reads end, so A is reported as cancelled
    // and its data discarded. A null reference means the load cannot be cancelled.
    if (cancellation && *cancellation != scriptId) {
      common::logInfo("Script load cancelled - user switched to another script");
      scripts_.setIsLoadingScript(false);
      if (done) done(LoadOutcome{false, true, {}});
      return;
    }
    if (!script) {
      common::logError("Script document not found for ID: " + scriptId);
      finishLoad(done, LoadOutcome{false, false, "Script document not found"});
      return;
    }

    json versionSummaries = json::array();
    for (const json& v : versions) versionSummaries.push_back(versionSummary(v));
    // Converted before the scenes, which look their characters up in this list.
    std::vector<NamedEntity> characterList;
    for (const json& c : characters) characterList.push_back(entityFromJson(c));
    std::vector<SceneEntry> sceneList;
    for (const json& s : scenes) {
      SceneEntry scene = sceneFromJson(s);
      // Names and colours are rebuilt from the character records instead of the scene's own copy,
      // so they match the current characters. Ids with no matching character are left out.
      scene.characters.clear();
      auto ids = s.find("characterIds");
      if (ids != s.end() && ids->is_array()) {
        for (const json& id : *ids) {
          if (!id.is_string()) continue;
          for (const NamedEntity& c : characterList) {
            if (c.id == id.get_ref<const std::string&>()) {
              scene.characters.push_back({c.id, c.name, c.color});
              break;
            }
          }
        }
      }
      sceneList.push_back(std::move(scene));
    }
    std::vector<OutlineEntry> outlineList;
    for (const json& o : outlines) outlineList.push_back(outlineFromJson(o));
    std::vector<NamedEntity> locationList, propList;
    for (const json& l : locations) locationList.push_back(entityFromJson(l));
    for (const json& p : props) propList.push_back(entityFromJson(p));
    json noteList = json::array();
    for (const json& n : notes) {
      noteList.push_back(pick(n, {"id", "scriptId", "sceneId", "content", "color", "inlineMarkId",
                                  "createdBy", "createdByName", "createdByAvatar", "createdAt",
                                  "updatedAt", "isResolved"}));
    }
    json titlePage;
    if (metadata) {
      titlePage = pick(*metadata, {"title", "author", "writtenBy", "basedOn", "contactInfo",
                                   "draftDate", "copyright"});
    } else {
      // Without metadata the script's own title is used and the other six fields are blank, so the
      // store still gets a complete object.
      titlePage = {{"title", stringField(*script, "title")},
                   {"author", ""},
                   {"writtenBy", ""},
                   {"basedOn", ""},
                   {"contactInfo", ""},
                   {"draftDate", ""},
                   {"copyright", ""}};
    }

    common::logInfo(
        "[ScriptLoader] Loaded entities from DB: {scenes: " + std::to_string(sceneList.size()) +
        ", outlines: " + std::to_string(outlineList.size()) +
        ", characters: " + std::to_string(characterList.size()) +
        ", locations: " + std::to_string(locationList.size()) +
        ", props: " + std::to_string(propList.size()) +
        ", versions: " + std::to_string(versionSummaries.size()) +
        ", notes: " + std::to_string(noteList.size()) +
        ", hasTitlePage: " + (metadata ? "true" : "false") + "}");

    std::string content = stringField(*script, "content");
    auto cursor = script->find("cursorPosition");
    scripts_.setEditorContent(content);
    scripts_.setCursorPosition(cursor != script->end() && cursor->is_string()
                                   ? std::optional<std::string>(cursor->get<std::string>())
                                   : std::nullopt);
    // Must come before the list setters: setActiveScript also replaces scenes, characters,
    // locations and props from the summary and would overwrite the full lists.
    scripts_.setActiveScript(summary);
    scripts_.setScenes(std::move(sceneList));
    scripts_.setOutlines(std::move(outlineList));
    scripts_.setCharacters(std::move(characterList));
    scripts_.setLocations(std::move(locationList));
    scripts_.setProps(std::move(propList));
    scripts_.setScriptVersions(versionSummaries);
    scripts_.setNotes(noteList);
    scripts_.setTitlePage(titlePage);
    // Sets the requested id even if the summary carried none.
    scripts_.setActiveScriptId(scriptId);
    projects_.setActiveItemId(scriptId);

    common::logInfo("[ScriptLoader] Successfully activated script: " + stringField(summary, "title"));
    if (onActivated_) onActivated_(scriptId);
    finishLoad(done, LoadOutcome{true, false, {}});
  } catch (const std::exception& e) {
    common::logError(std::string("[ScriptLoader] Error loading script: ") + e.what());
    finishLoad(done, LoadOutcome{false, false, e.what()});
  }
}

}  // namespace penlore::store
