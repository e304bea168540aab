#pragma once
// UIStore: the workspace's state that is not document data — the view shown, panels, drawers and
// dialogs, sidebar widths, editor display modes and font size, the expanded tree nodes and the
// tree order. Part of it is the user's preferences: after each storing operation the whole
// preferences state is written to the user's `user_preferences` record ("prefs-<userId>"), but
// never before that user's record has been read (`preferencesLoaded`), so nothing can overwrite
// preferences not yet seen. The tree order is written 300 ms after the last change.
//
// Operations change fields synchronously and notify observers once with the names of the fields
// that changed; `toJson` gives their values for the front end's mirror.

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/scheduler.h"
#include "store/observable.h"

namespace penlore::store {
class RecordService;
}

namespace penlore::workspace {

inline constexpr common::Millis kUIOrderWriteDelayMs = 300;  // UI_CHANGE_DEBOUNCE_TIME
inline constexpr double kDefaultMainSidebarWidth = 13;
inline constexpr double kDefaultSceneSidebarWidth = 20;
inline constexpr double kDefaultEditorFontSize = 16;

// The range a bounded field is kept in, whoever sets it and whatever a stored record holds.
struct FieldBounds {
  const char* field;
  double min;
  double max;
};
// The editor font size (12..24 px) and the two sidebar widths (percent of the window: the main
// sidebar 8..20, the scene sidebar 8..25).
const std::vector<FieldBounds>& uiFieldBounds();
inline constexpr double kMinEditorFontSize = 12;
inline constexpr double kMaxEditorFontSize = 24;

// The views of the main area.
const std::vector<std::string>& workspaceViews();
// The tabs of the settings view, in order.
const std::vector<std::string>& settingsTabs();

class UIStore : public store::Observable {
 public:
  using Ids = std::vector<std::string>;

  struct Hooks {
    // The id of the active script, stored with the preferences (absent when none).
    std::function<std::optional<std::string>()> activeScriptId;
    // Closes the active script and clears the tree's active item (navigating away from the
    // script view).
    std::function<void()> clearActiveScript;
    // The shortcut store's exported bindings; none while it is not loaded (the stored bindings
    // are then left as they are).
    std::function<std::optional<std::string>()> exportedShortcuts;
    // Initialises the shortcut store with the user and the stored bindings (none when absent).
    std::function<void(const std::string& userId, const std::optional<std::string>& bindings)>
        initializeShortcuts;
  };

  UIStore(common::Scheduler& scheduler, store::RecordService& records, Hooks hooks = {});
  ~UIStore();
  UIStore(const UIStore&) = delete;
  UIStore& operator=(const UIStore&) = delete;

  // Every field's name, in table order.
  static const Fields& allFields();
  // Every field's initial value ({field: value}).
  static nlohmann::json initialValues();
  // The named fields' values ({field: value}); all fields when `fields` is empty.
  nlohmann::json toJson(const Fields& fields = {}) const;
  const nlohmann::json& value(const std::string& field) const;

  const std::string& currentView() const;
  std::optional<std::string> currentUserId() const;
  std::optional<std::string> lastActiveScriptId() const;
  std::optional<std::string> uiOrder() const;
  bool preferencesLoaded() const;

  // Panels and layout.
  void setShowMainSidebar(bool show);
  void setShowSceneSidebar(bool show);
  void setMainSidebarWidth(double width);
  void setSceneSidebarWidth(double width);
  void setLayout(bool showMain, bool showScene);
  // Editor only: either sidebar shown hides both, both hidden shows both; stores.
  void setMinimalLayout();
  void toggleHistoryPanel();
  // The History button of the narrow layout: the panel toggled as on the wide one, and the
  // history drawer opened (one notification).
  void openHistoryDrawer();
  void setLockScriptToolbar(bool locked);
  void setToolbarLocked(bool locked);
  void setMobileMainSidebarOpen(bool open);
  void setMobileSceneSidebarOpen(bool open);
  void setMobileHistoryPanelOpen(bool open);

  // Editor modes.
  void setFocusModeEnabled(bool enabled);
  void toggleFocusMode();
  void setPaginationEnabled(bool enabled);
  void togglePagination();
  void setCommentingModeEnabled(bool enabled);
  void toggleCommentingMode();
  void setOutlineVisible(bool visible);
  void toggleOutlineVisible();
  void setScrollSyncEnabled(bool enabled);
  void toggleScrollSync();
  void setShowSceneNotes(bool show);
  void toggleShowSceneNotes();
  void setShowOutlinesInSidebar(bool show);
  void toggleShowOutlinesInSidebar();
  void setEditorFontSize(double size);
  // The font size and the eight switches of the editor settings back to their initial values,
  // in one change and one preference write.
  void resetEditorSettings();

  // Tree expansion.
  void toggleProject(const std::string& id);
  void toggleScript(const std::string& id);
  void toggleScenes(const std::string& id);
  void toggleCharacters(const std::string& id);
  void toggleLocations(const std::string& id);
  void toggleProps(const std::string& id);
  void setPrivateOpen(bool open);
  void setPublicOpen(bool open);

  // Navigation (nothing here is stored).
  void navigateTo(const std::string& view);
  void navigateToEntityViewer(const std::string& view, const std::string& scriptId);
  void navigateToProject(const std::string& projectId);
  void navigateToScript();

  // Dialogs.
  void setShowNewProjectDialog(bool show);
  void setShowNewScriptDialog(bool show);
  void openNewScriptDialog(const std::optional<std::string>& projectId);
  void setShowRenameDialog(bool show, const nlohmann::json& data);
  void setSettingsTab(const std::string& tab);

  // Tree order: {"privateProjects":[...],"publicProjects":[...],"scripts":{projectId:[...]}}.
  void setUIOrder(const std::optional<std::string>& text);
  void setUIOrderDebounced(const std::string& text);
  // The latest order (a change still waiting for its write included); the empty order when
  // none is set or the text is not valid JSON.
  nlohmann::json getUIOrderObject() const;
  void updateProjectOrder(const std::string& section, const Ids& ids);
  void updateScriptOrder(const std::string& projectId, const Ids& ids);
  void moveScriptBetweenProjects(const std::string& fromProjectId, const Ids& fromIds,
                                 const std::string& toProjectId, const Ids& toIds);
  void addProjectToOrder(const std::string& section, const std::string& projectId);
  void addScriptToOrder(const std::string& projectId, const std::string& scriptId);
  void removeProjectFromOrder(const std::string& projectId);
  void removeScriptFromOrder(const std::string& projectId, const std::string& scriptId);
  // Runs a waiting tree-order write now (leaving a user, closing).
  void flushUIOrder();

  // Preferences.
  void savePreferences();
  void clearLastActiveScript();
  // Reads "prefs-<userId>": a stored record replaces the stored fields (defaults for absent
  // ones); without one the layout on screen stays. Either way the preferences count as loaded.
  void loadPreferencesFromDB(const std::string& userId);
  // The user change's sign-in and sign-out: the user becomes `userId` with the layout on screen
  // (nothing is read), and it is stored for that user.
  void keepLayoutFor(const std::string& userId);

  struct State;

 private:
  void change(const nlohmann::json& values, bool store);
  void toggleInList(const char* field, const std::string& id);
  void writeOrder(const nlohmann::json& order);
  void writePreferences();

  common::Scheduler& scheduler_;
  store::RecordService& records_;
  Hooks hooks_;
  std::unique_ptr<State> state_;
};

}  // namespace penlore::workspace
