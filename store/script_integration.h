#pragma once
// Where edits reach storage: onEditorContentChange saves the content (keeping the saving flag
// up for at least 300 ms) and requests entity extraction; the extraction's completion step
// carries writer-made colours and descriptions over, updates the script store and the project
// tree, and writes the derived records (saveEntities) and the comments' scenes
// (updateNoteSceneIds). The records of one calculation are written in one transaction, and only
// those whose stored form changes, so a typical edit writes a handful of records and a kill
// never leaves a mixture of two calculations.

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/async.h"
#include "common/scheduler.h"
#include "editor/entity_calculator.h"

namespace penlore::store {

class ProjectsStore;
class RecordService;
class ScriptService;
class ScriptStore;

inline constexpr common::Millis kMinimumSavingIndicator = 300;
// A reorder's scene records are written this many at a time, with a pause between, so that a long
// script's renumbered scenes do not hold the loop (the content is saved before them, and opening
// the script heals records a kill left behind).
inline constexpr std::size_t kReorderBatchSize = 20;
inline constexpr common::Millis kReorderBatchPause = 10;

class ScriptIntegration {
 public:
  ScriptIntegration(common::Scheduler& scheduler, ScriptService& service, ScriptStore& scripts,
                    ProjectsStore& projects, editor::EntityCalculator& calculator);
  ~ScriptIntegration();
  ScriptIntegration(const ScriptIntegration&) = delete;
  ScriptIntegration& operator=(const ScriptIntegration&) = delete;

  // `done` hears the outcome of the content save once the saving flag is cleared.
  void onEditorContentChange(const std::string& content, const std::string& scriptId,
                             bool skipEntityCalc, common::Completion<void> done = {});
  void onCursorPositionChange(const std::string& cursorPosition, const std::string& scriptId,
                              common::Completion<void> done = {});

  // Heals what a kill between a content save and its extraction's writes left behind: the
  // derived lists of the opened `content` are calculated at once and, when they differ from the
  // store's (as loaded from the records), applied and written like an extraction's.
  void reconcileEntities(const std::string& scriptId, const std::string& content);

  // The extraction's completion step for one script: the stores now, the records in the loop
  // step that follows (counted in writesInFlight until written).
  void applyCalculatedEntities(const std::string& scriptId, const std::string& content,
                               editor::EntityLists lists);

  void saveEntities(const std::string& scriptId, const editor::EntityLists& lists,
                    common::Completion<void> done = {});
  void updateNoteSceneIds(const std::string& scriptId, const nlohmann::json& notes,
                          const std::vector<editor::SceneEntry>& scenes,
                          const std::string& content, common::Completion<void> done = {});
  void saveReorderedScenes(const std::string& scriptId,
                           const std::vector<editor::SceneEntry>& scenes,
                           common::Completion<void> done = {});

  // The writer's colour of a scene or outline entry ("scene" or "outline"; none removes it), one
  // record's single-field change queued for sync. A failure is logged; the store keeps the colour.
  common::Status saveEntityColor(const std::string& kind, const std::string& id,
                                 const std::optional<std::string>& color);

  // Runs of entity, comment and scene writes not finished yet (closing waits for them).
  std::size_t writesInFlight() const { return *inFlight_; }

  // Version history hears every content that was saved successfully.
  void setOnContentSaved(std::function<void(const std::string& content,
                                            const std::string& scriptId)> hook) {
    onContentSaved_ = std::move(hook);
  }

 private:
  struct RecordChanges;
  void writeInBatches(std::shared_ptr<RecordChanges> changes, std::size_t from, common::Completion<void> done);
  common::Scheduler& scheduler_;
  ScriptService& service_;
  RecordService& records_;
  ScriptStore& scripts_;
  ProjectsStore& projects_;
  editor::EntityCalculator& calculator_;
  std::function<void(const std::string&, const std::string&)> onContentSaved_;
  std::shared_ptr<bool> alive_;
  std::shared_ptr<std::size_t> inFlight_ = std::make_shared<std::size_t>(0);
};

}  // namespace penlore::store
