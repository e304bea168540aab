/*
 * Turns edits of a script into stored data: the content is saved through the script service, and
 * the lists derived from it go to the script store, the project tree and the record service. A
 * content change queues a calculation, whose result passes through the apply step; that step
 * merges in writer-made values, updates the stores, then writes records in a later loop step.
 * Callbacks that touch this object share a liveness flag with it and do nothing once it is
 * destroyed. A shared counter tracks unfinished runs of record writes, and unchanged records are
 * filtered out before anything is handed over.
 */
#include "store/script_integration.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "common/log.h"
#include "common/utf8.h"
#include "store/database.h"
#include "store/record_change.h"
#include "store/projects_store.h"
#include "store/record_service.h"
#include "store/script_service.h"
#include "store/script_store.h"

namespace penlore::store {

using common::Completion;
using common::Status;
using editor::EntityLists;
using editor::NamedEntity;
using editor::OutlineEntry;
using editor::SceneEntry;
using nlohmann::json;

namespace {

// A missing key, a null or a value of another type reads as an empty string instead of throwing,
// so callers can compare ids and scene ids without checking the type first.
std::string stringField(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

using Change = RecordChange;

// Counts a run of record writes as in flight until the last copy of its completion is gone
// (it finished, failed, or was dropped).
Completion<void> countedInFlight(const std::shared_ptr<std::size_t>& inFlight, Completion<void> done) {
  // The token owns a share of the counter itself, so a completion that outlives the
  // ScriptIntegration still decrements valid memory.
  struct Token {
    explicit Token(std::shared_ptr<std::size_t> c) : count(std::move(c)) { ++*count; }
    ~Token() { --*count; }
    std::shared_ptr<std::size_t> count;
  };
  // The token is held through a shared pointer because completions are copied freely: all copies
  // share one increment, and the single decrement comes when the last copy is destroyed. A token
  // captured by value would decrement once per copy.
  auto token = std::make_shared<Token>(inFlight);
  return [token, done = std::move(done)](Status s) {
    if (done) done(s);
  };
}

// The stored record without what the store stamps on it.
json withoutEnvelope(json record) {
  // Stored records carry these stamps while freshly built ones do not, so leaving them in would
  // make the comparison depend on sync state. Erasing a key that is absent does nothing.
  for (const char* field : {"syncStatus", "localModifiedAt", "remoteModifiedAt", "isDeleted"}) record.erase(field);
  return record;
}

// Whether saving `record` (after dropping `drop`) would leave `stored` as it is.
bool changesNothing(const json& stored, const json& record, const std::vector<std::string>& drop) {
  // Imitates the save as a merge: drop fields, then overlay the record's top-level keys; stored
  // keys the record does not mention stay. With stored {id: a, title: X, color: red} and record
  // {id: a, title: X}, the result is unchanged when drop is empty, but differs when drop holds
  // color, so the write is needed.
  json merged = withoutEnvelope(stored);
  for (const std::string& field : drop) merged.erase(field);
  merged.update(record);
  return merged == withoutEnvelope(stored);
}

// The saves of `records` that change what is stored (by id in `stored`).
void addSaves(std::vector<Change>& changes, const char* collection, const std::vector<json>& stored,
              std::vector<std::pair<json, std::vector<std::string>>> records) {
  // The map points into `stored`, so that vector must stay untouched until the loop below ends. If
  // two stored records shared an id, the later one would be the one compared.
  std::map<std::string, const json*> byId;
  for (const json& r : stored) byId[stringField(r, "id")] = &r;
  for (auto& [record, drop] : records) {
    auto found = byId.find(stringField(record, "id"));
    // A record whose id is not stored yet has nothing to compare with and is queued in every case.
    if (found != byId.end() && changesNothing(*found->second, record, drop)) continue;
    changes.push_back(Change{collection, std::move(record), std::move(drop), false});
  }
}

// Characters are stored as ids only. An absent excerpt or colour is left out rather than written
// as null, which is why sceneRecords pairs the record with a list of fields to drop.
json sceneRecord(const SceneEntry& scene, const std::string& scriptId) {
  json characterIds = json::array();
  for (const auto& c : scene.characters) characterIds.push_back(c.id);
  json record = {{"id", scene.id},
                 {"number", scene.number},
                 {"title", scene.title},
                 {"documentOrder", scene.documentOrder},
                 {"characterIds", characterIds},
                 {"scriptId", scriptId}};
  if (scene.excerpt) record["excerpt"] = *scene.excerpt;
  if (scene.color) record["color"] = *scene.color;
  return record;
}

// Scene records with the fields to drop: an absent excerpt or colour removes the stored one.
std::vector<std::pair<json, std::vector<std::string>>> sceneRecords(const std::vector<SceneEntry>& scenes,
                                                                    const std::string& scriptId) {
  std::vector<std::pair<json, std::vector<std::string>>> records;
  for (const SceneEntry& scene : scenes) {
    std::vector<std::string> drop;
    if (!scene.excerpt) drop.push_back("excerpt");
    if (!scene.color) drop.push_back("color");
    records.emplace_back(sceneRecord(scene, scriptId), std::move(drop));
  }
  return records;
}

std::string counts(const EntityLists& l) {
  return "{scenes: " + std::to_string(l.scenes.size()) +
         ", outlines: " + std::to_string(l.outlines.size()) +
         ", characters: " + std::to_string(l.characters.size()) +
         ", locations: " + std::to_string(l.locations.size()) +
         ", props: " + std::to_string(l.props.size()) + "}";
}

// Gives saveEntities a quick membership test for the ids to keep; works for any list whose items
// have an `id` that is a string.
template <typename T>
std::set<std::string> idsOf(const std::vector<T>& list) {
  std::set<std::string> ids;
  for (const T& item : list) ids.insert(item.id);
  return ids;
}

// Summaries of the tree: scenes as id, documentOrder, number, title, excerpt, characters.
json treeScenes(const std::vector<SceneEntry>& scenes) {
  json out = json::array();
  for (const SceneEntry& s : scenes) {
    // The colour is removed from the summary only; the caller's scenes keep theirs for the store
    // and the records.
    json j = toJson(s);
    j.erase("color");
    out.push_back(std::move(j));
  }
  return out;
}

}  // namespace

// The references are kept without ownership, so the scheduler, services, stores and calculator
// must outlive this object. The record service is the one belonging to the script service, not a
// separate instance.
ScriptIntegration::ScriptIntegration(common::Scheduler& scheduler, ScriptService& service,
                                     ScriptStore& scripts, ProjectsStore& projects,
                                     editor::EntityCalculator& calculator)
    : scheduler_(scheduler),
      service_(service),
      records_(service.records()),
      scripts_(scripts),
      projects_(projects),
      calculator_(calculator),
      alive_(std::make_shared<bool>(true)) {}

// Pending callbacks hold their own copy of the flag pointer, so they can read it after this object
// is gone and return before using `this`. The flag is a plain bool, so callbacks have to run on
// the thread that destroys the object.
ScriptIntegration::~ScriptIntegration() { *alive_ = false; }

// Success needs two events, the finished save and the elapsed minimum time, in either order. With
// the 300 ms minimum, a save that takes 40 ms clears the flag at about 300 ms, and one that takes
// 500 ms clears it at about 500 ms.
void ScriptIntegration::onEditorContentChange(const std::string& content,
                                              const std::string& scriptId, bool skipEntityCalc,
                                              Completion<void> done) {
  common::logInfo("[Script Integration] onEditorContentChange called for script: " + scriptId +
                  (skipEntityCalc ? " (skipping entity calc)" : ""));
  common::logInfo("[Script Integration] Content length: " +
                  std::to_string(common::utf16Length(content)));
  scripts_.setIsSavingScript(true);
  auto alive = alive_;
  // A calculation still waiting was asked for with older content; left to run, it would undo a
  // scene reorder's lists. It is asked again with this content instead.
  if (skipEntityCalc && calculator_.pending()) skipEntityCalc = false;
  if (!skipEntityCalc) {
    scripts_.setIsCalculatingEntities(true);
    // The callback keeps its own copies of the content and script id, so a late result is applied
    // to the text it was calculated from, even if another script has been opened meanwhile. The
    // calculating flag raised above comes down in the posted step of applyCalculatedEntities.
    calculator_.queueEntityCalculation(content, scriptId,
                                       [this, alive, scriptId, content](const EntityLists& lists) {
                                         if (*alive) applyCalculatedEntities(scriptId, content, lists);
                                       });
  }

  struct Join {
    bool saved = false;
    bool waited = false;
    bool finished = false;
    Completion<void> done;
  };
  // Shared by the timer and the save callback, which may run long after this method has returned.
  auto join = std::make_shared<Join>();
  join->done = std::move(done);
  // Both events call this; the first finds the other's flag still unset and returns, the second
  // completes. The saving flag is cleared before the hook and `done` run, so both see the finished
  // state.
  auto finish = [this, alive, join, content, scriptId] {
    if (!*alive || join->finished || !join->saved || !join->waited) return;
    join->finished = true;
    scripts_.setIsSavingScript(false);
    if (onContentSaved_) onContentSaved_(content, scriptId);
    if (join->done) join->done(Status{});
  };
  // The timer is started before the save is requested, so the two waits overlap instead of adding
  // up.
  scheduler_.after(kMinimumSavingIndicator, [join, finish] {
    join->waited = true;
    finish();
  });
  service_.saveScript({{"id", scriptId}, {"content", content}},
                      [this, alive, join, finish](common::Result<json> result) {
                        if (!*alive || join->finished) return;
                        if (!result) {
                          // A failure does not wait for the minimum time and does not reach the
                          // content-saved hook. Marking the join finished makes the timer's later
                          // call a no-op, so `done` is not called twice.
                          join->finished = true;
                          common::logError("[Script Integration] Error saving script: " +
                                           result.errorMessage());
                          scripts_.setIsSavingScript(false);
                          if (join->done) join->done(result.error());
                          return;
                        }
                        join->saved = true;
                        finish();
                      });
}

void ScriptIntegration::onCursorPositionChange(const std::string& cursorPosition,
                                               const std::string& scriptId,
                                               Completion<void> done) {
  // The store follows the open script only.
  if (scripts_.activeScriptId() == scriptId) scripts_.setCursorPosition(cursorPosition);
  // Cursor saves raise no saving flag and start no calculation. The callback uses only `done` and
  // not `this`, so it needs no liveness check, and `done` must not assume this object still
  // exists.
  service_.saveScript({{"id", scriptId}, {"cursorPosition", cursorPosition}},
                      [done](common::Result<json> result) {
                        if (!result)
                          common::logError("[Script Integration] Error saving cursor position: " +
                                           result.errorMessage());
                        if (done) done(result ? Status{} : Status(result.error()));
                      });
}

// Calculates synchronously and compares with what the script store holds, so the store must
// already be loaded with this script's records when this is called.
void ScriptIntegration::reconcileEntities(const std::string& scriptId, const std::string& content) {
  EntityLists lists = editor::calculateEntities(content, scriptId);
  // Colours and descriptions are the writer's, carried over by the apply step: compare without.
  auto sameIgnoringWriterFields = [](auto fresh, auto current, auto clear) {
    for (auto& item : fresh) clear(item);
    for (auto& item : current) clear(item);
    return fresh == current;
  };
  auto noColor = [](auto& item) { item.color.reset(); };
  auto noDescription = [](NamedEntity& item) { item.description.reset(); };
  // Characters, locations and props are read back in the database's order, not the order the
  // calculation finds them in: compared as sets, or every opening would write them all again.
  auto byId = [](std::vector<NamedEntity> list) {
    std::sort(list.begin(), list.end(), [](const NamedEntity& a, const NamedEntity& b) { return a.id < b.id; });
    return list;
  };
  // Scenes and outlines are compared in sequence, so a changed order alone counts as a difference.
  // For characters, calculated [b, a] against stored [a, b] is equal after sorting, and nothing is
  // written.
  if (sameIgnoringWriterFields(lists.scenes, scripts_.scenes(), noColor) &&
      sameIgnoringWriterFields(lists.outlines, scripts_.outlines(), noColor) &&
      sameIgnoringWriterFields(byId(lists.characters), byId(scripts_.characters()), noDescription) &&
      sameIgnoringWriterFields(byId(lists.locations), byId(scripts_.locations()), noDescription) &&
      sameIgnoringWriterFields(byId(lists.props), byId(scripts_.props()), noDescription)) {
    return;
  }
  common::logInfo("[Script Integration] Stored entities do not match the content of script " + scriptId +
                  ", writing them again");
  applyCalculatedEntities(scriptId, content, std::move(lists));
}

// Order matters here: writer-made values are merged in first, because the store, the project tree
// and the records all take their data from the merged lists.
void ScriptIntegration::applyCalculatedEntities(const std::string& scriptId,
                                                const std::string& content, EntityLists lists) {
  common::logInfo("[Script Integration] Entity calculation callback received");
  common::logInfo("[Script Integration] Calculated entities: " + counts(lists));

  // Writer-made values come from the open script's lists, or from the stored records when the
  // result belongs to a script that is no longer open.
  bool active = scripts_.activeScriptId() == scriptId;
  std::vector<SceneEntry> currentScenes;
  std::vector<OutlineEntry> currentOutlines;
  std::vector<NamedEntity> currentCharacters, currentLocations, currentProps;
  json notes = json::array();
  // Notes are captured here as well, so the posted step works on the same snapshot even if the
  // active script changes before it runs.
  if (active) {
    currentScenes = scripts_.scenes();
    currentOutlines = scripts_.outlines();
    currentCharacters = scripts_.characters();
    currentLocations = scripts_.locations();
    currentProps = scripts_.props();
    notes = scripts_.notes();
  } else {
    for (const json& j : records_.loadScenes(scriptId)) currentScenes.push_back(sceneFromJson(j));
    for (const json& j : records_.loadOutlines(scriptId)) currentOutlines.push_back(outlineFromJson(j));
    for (const json& j : records_.loadCharacters(scriptId)) currentCharacters.push_back(entityFromJson(j));
    for (const json& j : records_.loadLocations(scriptId)) currentLocations.push_back(entityFromJson(j));
    for (const json& j : records_.loadProps(scriptId)) currentProps.push_back(entityFromJson(j));
    for (const json& j : records_.loadNotes(scriptId)) notes.push_back(j);
  }
  // Matches by id, and a known colour replaces whatever the fresh item has; items without a
  // coloured predecessor are left alone. Skipping this would lose colours for good, since
  // saveEntities drops the stored colour of each scene or outline that arrives without one.
  auto carryColor = [](auto& fresh, const auto& current) {
    for (auto& item : fresh)
      for (const auto& old : current)
        if (old.id == item.id && old.color) {
          item.color = old.color;
          break;
        }
  };
  // Same matching for descriptions. Without it the open script's lists would be replaced by ones
  // lacking the writer's text.
  auto carryDescription = [](std::vector<NamedEntity>& fresh, const std::vector<NamedEntity>& current) {
    for (auto& item : fresh)
      for (const auto& old : current)
        if (old.id == item.id && old.description) {
          item.description = old.description;
          break;
        }
  };
  carryColor(lists.scenes, currentScenes);
  carryColor(lists.outlines, currentOutlines);
  carryDescription(lists.characters, currentCharacters);
  carryDescription(lists.locations, currentLocations);
  carryDescription(lists.props, currentProps);

  // The records are written in a loop step of their own: the calculation and the stores'
  // update of a long script already take a good part of a frame. The run counts as in flight
  // from before the stores show it, and the calculating flag stays up until it is written, so
  // closing waits for it.
  Completion<void> counted = countedInFlight(inFlight_, {});
  // Only the open script may replace the store's lists; a late result for another script would
  // otherwise overwrite what is on screen. The project tree below is updated in both cases,
  // because it is addressed by script id.
  if (active) {
    scripts_.setScenes(lists.scenes);
    scripts_.setOutlines(lists.outlines);
    scripts_.setCharacters(lists.characters);
    scripts_.setLocations(lists.locations);
    scripts_.setProps(lists.props);
  }
  projects_.updateScriptEntities(scriptId, treeScenes(lists.scenes), toJson(lists.characters),
                                 toJson(lists.locations), toJson(lists.props));
  common::logInfo("[Script Integration] Updated stores with calculated entities: " + counts(lists));

  auto alive = alive_;
  // The lambda is mutable so that `counted` can be moved out of it. saveEntities takes it over and
  // adds a count of its own, so the counter cannot touch zero between the calculation and its
  // writes. If the scheduler discards the step, destroying the lambda releases the count.
  scheduler_.post([this, alive, scriptId, content, lists = std::move(lists), notes = std::move(notes),
                   counted = std::move(counted)]() mutable {
    if (!*alive) return;
    saveEntities(scriptId, lists, std::move(counted));
    updateNoteSceneIds(scriptId, notes, lists.scenes, content);
    // Lowered once both runs have been handed over; writes that are still unfinished remain
    // visible through writesInFlight.
    scripts_.setIsCalculatingEntities(false);
  });
}

// Makes the stored records match `lists` exactly: any stored record of this script whose id is not
// listed is removed. Callers must therefore pass complete lists, since an empty one deletes every
// record of its kind.
void ScriptIntegration::saveEntities(const std::string& scriptId, const EntityLists& lists,
                                     Completion<void> done) {
  done = countedInFlight(inFlight_, std::move(done));
  common::logInfo("[Script Integration] Saving entities to database...");
  struct Kind {
    const char* collection;
    std::set<std::string> keep;
    std::vector<std::string> remove;
  };
  // The order of kinds is fixed: `existing` below uses the same positions, and the log lines and
  // addSaves calls index both by number. A new kind must be inserted at the same place in each.
  std::vector<Kind> kinds = {{"scenes", idsOf(lists.scenes), {}},
                             {"outlines", idsOf(lists.outlines), {}},
                             {"characters", idsOf(lists.characters), {}},
                             {"locations", idsOf(lists.locations), {}},
                             {"props", idsOf(lists.props), {}}};
  std::vector<std::vector<json>> existing = {
      records_.loadScenes(scriptId), records_.loadOutlines(scriptId),
      records_.loadCharacters(scriptId), records_.loadLocations(scriptId),
      records_.loadProps(scriptId)};
  // With stored scenes s1, s2, s3 and calculated s1, s3, s4, only s2 is marked for removal; s4 is
  // added by addSaves, and s1 and s3 are written only if they changed.
  for (std::size_t k = 0; k < kinds.size(); ++k)
    for (const json& record : existing[k]) {
      std::string id = stringField(record, "id");
      if (!kinds[k].keep.count(id)) kinds[k].remove.push_back(id);
    }
  common::logInfo("[Script Integration] Entities to save: " + counts(lists));
  common::logInfo("[Script Integration] Entities to delete: {scenes: " +
                  std::to_string(kinds[0].remove.size()) +
                  ", outlines: " + std::to_string(kinds[1].remove.size()) +
                  ", characters: " + std::to_string(kinds[2].remove.size()) +
                  ", locations: " + std::to_string(kinds[3].remove.size()) +
                  ", props: " + std::to_string(kinds[4].remove.size()) + "}");

  // One calculation is written in one transaction: a kill leaves the records of the previous
  // calculation or of this one, never a mixture. Records the calculation leaves as they are
  // stored are not written again.
  std::vector<Change> changes;
  addSaves(changes, "scenes", existing[0], sceneRecords(lists.scenes, scriptId));
  std::vector<std::pair<json, std::vector<std::string>>> outlineRecords;
  for (const OutlineEntry& o : lists.outlines) {
    json record = {{"id", o.id}, {"level", o.level}, {"title", o.title},
                   {"documentOrder", o.documentOrder}, {"scriptId", scriptId}};
    if (o.color) record["color"] = *o.color;
    // An entry without a colour names the field to drop, because a merge alone would leave the old
    // colour in the record.
    outlineRecords.emplace_back(std::move(record), o.color ? std::vector<std::string>{}
                                                           : std::vector<std::string>{"color"});
  }
  addSaves(changes, "outlines", existing[1], std::move(outlineRecords));
  auto entityRecords = [&](const std::vector<NamedEntity>& list) {
    std::vector<std::pair<json, std::vector<std::string>>> records;
    for (const NamedEntity& e : list) {
      json record = toJson(e);
      record["scriptId"] = scriptId;
      // No field is dropped for characters, locations and props, so a stored field that the new
      // record does not mention counts as kept.
      records.emplace_back(std::move(record), std::vector<std::string>{});
    }
    return records;
  };
  addSaves(changes, "characters", existing[2], entityRecords(lists.characters));
  addSaves(changes, "locations", existing[3], entityRecords(lists.locations));
  addSaves(changes, "props", existing[4], entityRecords(lists.props));
  // Removals are queued after all saves and carry just the id; the final true marks the change as
  // a removal.
  for (const Kind& kind : kinds)
    for (const std::string& id : kind.remove) changes.push_back(Change{kind.collection, json{{"id", id}}, {}, true});

  auto alive = alive_;
  // Called even when nothing changed, since `done` is reached only through this callback. If the
  // object has been destroyed, `done` is not called, but releasing its copies still lowers the
  // in-flight count.
  records_.applyChanges(std::move(changes), [alive, done](Status s) {
    if (!*alive) return;
    if (!s) {
      common::logError("[Script Integration] Error saving entities: " + s.errorMessage());
    } else {
      common::logInfo("[Script Integration] All entities saved to database");
    }
    if (done) done(s);
  });
}

// Moves notes to the scene that now contains their inline mark. Notes that computeSceneNotesMap
// does not place in any scene keep the scene id they had.
void ScriptIntegration::updateNoteSceneIds(const std::string& scriptId, const json& notes,
                                           const std::vector<SceneEntry>& scenes,
                                           const std::string& content, Completion<void> done) {
  done = countedInFlight(inFlight_, std::move(done));
  // With nothing to place, or nowhere to place it, stored scene ids are left as they are and the
  // call reports success at once.
  if (content.empty() || !notes.is_array() || notes.empty() || scenes.empty()) {
    if (done) done(Status{});
    return;
  }
  std::vector<editor::NoteRef> refs;
  for (const json& n : notes) refs.push_back({stringField(n, "id"), stringField(n, "inlineMarkId")});
  auto map = editor::computeSceneNotesMap(content, refs, scenes);
  // Inverts the map from scene to notes: {s1: [n1, n2], s2: [n3]} becomes n1 to s1, n2 to s1, n3
  // to s2. If a note were listed under two scenes, the one visited last would win.
  std::map<std::string, std::string> sceneOfNote;
  for (const auto& [sceneId, noteIds] : map)
    for (const std::string& noteId : noteIds) sceneOfNote[noteId] = sceneId;

  std::vector<json> changed;
  for (const json& n : notes) {
    auto it = sceneOfNote.find(stringField(n, "id"));
    // A note that has no scene id yet reads as an empty string here, so it differs from any real
    // scene id and gets updated.
    if (it == sceneOfNote.end() || stringField(n, "sceneId") == it->second) continue;
    json updated = n;
    updated["sceneId"] = it->second;
    changed.push_back(std::move(updated));
  }
  if (changed.empty()) {
    if (done) done(Status{});
    return;
  }
  common::logInfo("[Script Integration] Updating sceneId for " + std::to_string(changed.size()) +
                  " note(s)");
  bool active = scripts_.activeScriptId() == scriptId;
  std::vector<Change> writes;
  for (const json& note : changed) {
    std::string id = stringField(note, "id");
    // The open script's store receives the new scene id before the write is confirmed, and a
    // failed write does not take it back.
    if (active) scripts_.updateNote(id, {{"sceneId", note["sceneId"]}});
    json record = json::object();
    // Only these fields are copied because collection schemas are closed and a note may carry
    // others. Nulls are skipped too, as the schema has no null type.
    for (const char* key : {"id", "scriptId", "sceneId", "content", "color", "inlineMarkId",
                            "createdBy", "createdByName", "createdByAvatar", "createdAt",
                            "updatedAt"}) {
      auto it = note.find(key);
      if (it != note.end() && !it->is_null()) record[key] = *it;
    }
    // Set from the parameter, so the record belongs to this script even when the note lacked the
    // field.
    record["scriptId"] = scriptId;
    writes.push_back(Change{"notes", std::move(record), {}, false});
  }
  auto alive = alive_;
  records_.applyChanges(std::move(writes), [alive, done](Status s) {
    if (!*alive) return;
    if (s)
      common::logInfo("[Script Integration] Note sceneIds updated");
    else
      common::logError("[Script Integration] Error updating note sceneIds: " + s.errorMessage());
    if (done) done(s);
  });
}

// Holds the whole list behind a shared pointer, so that the batches, which run in separate loop
// steps, can all work on it.
struct ScriptIntegration::RecordChanges {
  std::vector<Change> changes;
};

// Saves scenes only and removes none, so a stored scene missing from `scenes` stays. The entries
// must carry their excerpt and colour, because sceneRecords drops the stored value of either when
// it is absent. The in-flight count lives in `done` and so stays up through the pauses between
// batches.
void ScriptIntegration::saveReorderedScenes(const std::string& scriptId,
                                            const std::vector<SceneEntry>& scenes,
                                            Completion<void> done) {
  done = countedInFlight(inFlight_, std::move(done));
  common::logInfo("[Script Integration] Saving reordered scenes for script: " + scriptId);
  scripts_.setIsSavingEntities(true);
  projects_.updateScriptEntities(scriptId, treeScenes(scenes), nullptr, nullptr, nullptr);
  auto alive = alive_;
  auto changes = std::make_shared<RecordChanges>();
  addSaves(changes->changes, "scenes", records_.loadScenes(scriptId), sceneRecords(scenes, scriptId));
  writeInBatches(changes, 0, [this, alive, done](Status s) {
    if (!*alive) return;
    if (s)
      common::logInfo("[Script Integration] Reordered scenes saved to database");
    else
      common::logError("[Script Integration] Error saving reordered scenes: " + s.errorMessage());
    scripts_.setIsSavingEntities(false);
    if (done) done(s);
  });
}

// Writes the range [from, to) and schedules the rest. With batches of 20, 45 changes go out as 0
// to 20, 20 to 40 and 40 to 45; with none, one empty batch is handed over and its outcome ends the
// run. `from` must not exceed the number of changes.
void ScriptIntegration::writeInBatches(std::shared_ptr<RecordChanges> changes, std::size_t from,
                                       Completion<void> done) {
  const std::size_t to = std::min(changes->changes.size(), from + kReorderBatchSize);
  // Moving the elements out leaves the vector's size unchanged, so the end test in the callback
  // still holds; the moved range must not be read again.
  std::vector<Change> batch(std::make_move_iterator(changes->changes.begin() + static_cast<std::ptrdiff_t>(from)),
                            std::make_move_iterator(changes->changes.begin() + static_cast<std::ptrdiff_t>(to)));
  auto alive = alive_;
  records_.applyChanges(std::move(batch), [this, alive, changes, to, done](Status s) {
    if (!*alive) return;
    // A failure stops the run and reports it, while batches written earlier stay written. `done`
    // is called without an emptiness check, so callers must pass a real completion.
    if (!s || to >= changes->changes.size()) return done(s);
    scheduler_.after(kReorderBatchPause, [this, alive, changes, to, done] {
      if (*alive) writeInBatches(changes, to, done);
    });
  });
}

// Any kind other than "scene" is treated as an outline entry. The result is returned directly, so
// this write does not appear in writesInFlight.
Status ScriptIntegration::saveEntityColor(const std::string& kind, const std::string& id,
                                         const std::optional<std::string>& color) {
  const bool scene = kind == "scene";
  auto saved = scene ? records_.updateSceneColor(id, color.value_or(""))
                     : records_.updateOutlineColor(id, color.value_or(""));
  if (saved) return Status::success();
  common::logError(std::string(scene ? "Failed to save scene color: " : "Failed to save outline color: ") +
                   saved.errorMessage());
  return Status(saved.error());
}

}  // namespace penlore::store
