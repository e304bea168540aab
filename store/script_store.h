#pragma once
// The open script's state: its summary, content handed to the save path, caret, extracted
// scenes and entities, versions, comments, the floating comment box and the title page. It
// changes only through the named actions below, each notifying observers once with the names of
// the fields it changed.

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/entity_calculator.h"
#include "store/observable.h"

namespace penlore::store {

using editor::NamedEntity;
using editor::OutlineEntry;
using editor::SceneEntry;

struct FloatingCommentInput {
  bool isOpen = false;
  std::optional<std::string> position;  // the box position as the front end gave it (JSON text)
  std::optional<std::string> editingNoteId;
  std::optional<std::string> selectedText;
  std::optional<std::string> targetNodeKey;
  std::string color = "yellow";
  // The comment shown belongs to another user: its text is read-only, it has no delete and no
  // save button (its colour may still change).
  bool foreign = false;
  bool isSaving = false;
  bool operator==(const FloatingCommentInput&) const = default;
};

inline constexpr std::size_t kVersionBadgeMax = 99;

class ScriptStore : public Observable {
 public:
  ScriptStore();
  ~ScriptStore();
  ScriptStore(const ScriptStore&) = delete;
  ScriptStore& operator=(const ScriptStore&) = delete;

  // --- Fields -------------------------------------------------------------------------------
  const nlohmann::json& activeScript() const;  // null when none
  const std::optional<std::string>& activeScriptId() const;
  bool isLoadingScript() const;
  bool isSavingScript() const;
  bool isSavingEntities() const;
  bool isCalculatingEntities() const;
  const std::optional<std::string>& editorContent() const;
  const std::optional<std::string>& importContent() const;
  const std::optional<std::string>& cursorPosition() const;
  const std::vector<SceneEntry>& scenes() const;
  const std::vector<OutlineEntry>& outlines() const;
  const std::vector<NamedEntity>& characters() const;
  const std::vector<NamedEntity>& locations() const;
  const std::vector<NamedEntity>& props() const;
  const nlohmann::json& pendingSceneReorder() const;    // null when none
  const nlohmann::json& pendingSidebarReorder() const;  // null when none
  const std::optional<std::string>& targetSceneIdToScroll() const;
  const std::optional<std::string>& activeSceneId() const;
  const nlohmann::json& scriptVersions() const;  // array, newest first
  bool isLoadingVersions() const;
  bool isCreatingVersion() const;
  bool isRestoringVersion() const;
  const nlohmann::json& notes() const;  // array of comment records
  bool isLoadingNotes() const;
  const FloatingCommentInput& floatingCommentInput() const;
  const nlohmann::json& titlePage() const;  // null when none
  bool isTitlePageCollapsed() const;

  // The named fields as JSON (for the front end's mirror); every field when `fields` is empty.
  // Besides the fields above it holds, sent with `scriptVersions`, `versionCount` (how many) and
  // `versionBadge`, the number the toolbar's History button shows (at most kVersionBadgeMax; 0:
  // no badge).
  nlohmann::json snapshot(const std::vector<std::string>& fields = {}) const;

  // --- Actions ------------------------------------------------------------------------------
  // Sets activeScript, activeScriptId from it, and the four entity lists from the summary.
  void setActiveScript(const nlohmann::json& summary);
  void setActiveScriptId(std::optional<std::string> id);
  void setIsLoadingScript(bool value);
  void setIsSavingScript(bool value);
  void setIsSavingEntities(bool value);
  void setIsCalculatingEntities(bool value);
  void updateScriptMetadata(const nlohmann::json& fields);
  void setEditorContent(std::optional<std::string> content);
  const std::optional<std::string>& getEditorContent() const { return editorContent(); }
  void setImportContent(std::optional<std::string> content);
  void setCursorPosition(std::optional<std::string> position);
  const std::optional<std::string>& getCursorPosition() const { return cursorPosition(); }

  void setScenes(std::vector<SceneEntry> scenes);
  void addScene(SceneEntry scene);
  void removeScene(const std::string& id);
  void updateScene(const std::string& id, const nlohmann::json& fields);
  void reorderScenes(std::vector<SceneEntry> scenes);
  const SceneEntry* getSceneById(const std::string& id) const;

  void setOutlines(std::vector<OutlineEntry> outlines);
  void updateOutline(const std::string& id, const nlohmann::json& fields);
  const OutlineEntry* getOutlineById(const std::string& id) const;
  void reorderOutlines(std::vector<OutlineEntry> outlines);

  void setCharacters(std::vector<NamedEntity> list);
  void addCharacter(NamedEntity entity);
  void removeCharacter(const std::string& id);
  void updateCharacter(const std::string& id, const nlohmann::json& fields);
  const NamedEntity* getCharacterById(const std::string& id) const;
  void setLocations(std::vector<NamedEntity> list);
  void addLocation(NamedEntity entity);
  void removeLocation(const std::string& id);
  void updateLocation(const std::string& id, const nlohmann::json& fields);
  const NamedEntity* getLocationById(const std::string& id) const;
  void setProps(std::vector<NamedEntity> list);
  void addProp(NamedEntity entity);
  void removeProp(const std::string& id);
  void updateProp(const std::string& id, const nlohmann::json& fields);
  const NamedEntity* getPropById(const std::string& id) const;

  void clearScript();
  // Like setActiveScript, from a full script object.
  void loadScript(const nlohmann::json& script);
  void setPendingSceneReorder(const nlohmann::json& request);
  void setPendingSidebarReorder(const nlohmann::json& request);
  void setTargetSceneIdToScroll(std::optional<std::string> id);
  void setActiveSceneId(std::optional<std::string> id);

  void setScriptVersions(const nlohmann::json& versions);
  void addScriptVersion(const nlohmann::json& version);  // prepends
  void removeScriptVersion(const std::string& id);
  void updateScriptVersionTitle(const std::string& id, const std::string& title);
  void setIsLoadingVersions(bool value);
  void setIsCreatingVersion(bool value);
  void setIsRestoringVersion(bool value);
  void clearVersions();

  void setNotes(const nlohmann::json& notes);
  void addNote(const nlohmann::json& note);  // prepends
  void removeNote(const std::string& id);
  void updateNote(const std::string& id, const nlohmann::json& fields);
  void setIsLoadingNotes(bool value);
  void clearNotes();

  void openFloatingCommentInput(std::optional<std::string> position,
                                std::optional<std::string> editingNoteId,
                                std::optional<std::string> selectedText,
                                std::optional<std::string> targetNodeKey,
                                std::optional<std::string> color, bool foreign = false);
  void closeFloatingCommentInput();  // keeps position and colour
  void setFloatingCommentColor(std::string color);
  void setFloatingCommentSaving(bool saving);

  void setTitlePage(const nlohmann::json& titlePage);
  void updateTitlePageField(const std::string& field, const std::string& value);
  void setTitlePageCollapsed(bool collapsed);
  void clearTitlePage();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// Conversions between the extracted lists and their JSON form (as the front end and the project
// tree hold them).
nlohmann::json toJson(const SceneEntry& scene);
nlohmann::json toJson(const OutlineEntry& outline);
nlohmann::json toJson(const NamedEntity& entity);
nlohmann::json toJson(const std::vector<SceneEntry>& scenes);
nlohmann::json toJson(const std::vector<OutlineEntry>& outlines);
nlohmann::json toJson(const std::vector<NamedEntity>& entities);
SceneEntry sceneFromJson(const nlohmann::json& json);
OutlineEntry outlineFromJson(const nlohmann::json& json);
NamedEntity entityFromJson(const nlohmann::json& json);
std::vector<SceneEntry> scenesFromJson(const nlohmann::json& json);
std::vector<OutlineEntry> outlinesFromJson(const nlohmann::json& json);
std::vector<NamedEntity> entitiesFromJson(const nlohmann::json& json);

}  // namespace penlore::store
