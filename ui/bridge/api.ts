// Typed wrappers, one per method of the application's command table. Keep the form
// `call("method.name", ...)`: a contract test compares these names with the C++ table.

import type { Bridge } from "./bridge";
import type { Message } from "../i18n/message";
import type { EditorOp, Patch, Snapshot } from "../editor/protocol";
import type { EditorDefinitions } from "../editor/definitions";
import type { PageStarts } from "../editor/page_view";

export interface AccountUser {
  id: string;
  email: string;
  name: string;
  avatarUrl?: string;
  createdAt: string;
  updatedAt: string;
}

export interface SyncStatus {
  pending: number;
  failed: number;
  failedItems: unknown[];
  connectionState: string;
  syncInProgress: boolean;
  fullSyncInProgress: boolean;
  indicator: string;
  /** "offline", "syncing", "failed", "pending" or "synced". */
  indicatorState: string;
  /** The indicator's words as a message (key and count). */
  indicatorMessage: ({ key: string; values?: Record<string, number> } | { text: string })[];
  signedIn: boolean;
}

/** One of the newest sync queue items, as sync.recentItems lists them. */
export interface SyncQueueItem {
  id: string;
  tableName: string;
  documentId: string;
  operation: "create" | "update" | "delete";
  error: string | null;
  retryCount: number;
  lastAttempt: number | null;
  createdAt: number;
}

/** The fields of the script store's `titlePage`. */
export type BackupImportMode = "merge" | "replace";
export interface BackupStatistics {
  projects: number; scripts: number; scenes: number; characters: number; locations: number;
  props: number; notes: number; script_versions: number; script_metadata: number;
}
export interface BackupStatus {
  statistics: BackupStatistics;
  lastBackupAt: number | null;
  reminderDue: boolean;
}
export interface BackupExportResult {
  fileName: string;
  /** Desktop: where the file was written. */
  path: string;
  /** Web mode: the one-time path the browser downloads the file from. */
  download?: string;
  metadata: Record<string, number>;
  compressionRatio: number;
  lastBackupAt: number;
  reminderDue: boolean;
}
export interface BackupImportCounts {
  projects: number; scripts: number; scenes: number; characters: number; locations: number;
  props: number; notes: number; versions: number; userPreferences?: number;
}
export interface BackupImportResult {
  imported: BackupImportCounts;
  skipped: BackupImportCounts;
  /** The statistics after the import (null when they could not be read). */
  status: BackupStatus | null;
}
/** A "backup.progress" event. */
export interface BackupProgress {
  operation: "export" | "import";
  phase: "reading" | "compressing" | "writing" | "done" | "failed";
  done: number;
  total: number;
}

/** What an e-mail link's page shows: its state, the toast to show and where to go afterwards. */
export interface AuthCallbackOutcome {
  state: "loading" | "success" | "recovery" | "error";
  recoveryMode: boolean;
  redirectTo: string;
  alreadyConfirmed: boolean;
  /** Error: its text as message segments. */
  error: Message | null;
  toast: { type: string; title: Message } | null;
  /** Recovery: the new password's shortest length, and the account's address. */
  minimumPasswordLength?: number;
  email?: string;
}

export type TitlePageField = "title" | "author" | "writtenBy" | "basedOn" | "draftDate" | "copyright" | "contactInfo";
export type TitlePage = Record<TitlePageField, string>;

/** One entry of the script store's `scriptVersions` (newest first). */
export interface VersionSummary {
  id: string;
  scriptId: string;
  versionNumber: number;
  title: string;
  createdAt: number;
  createdBy: string;
  isAutoSave: boolean;
  sceneCount?: number;
  characterCount?: number;
  wordCount?: number;
}

/** The fields of store "UIStore" as app.stores and `store` events carry them. */
export interface UIStoreState {
  currentView: WorkspaceView;
  showMainSidebar: boolean;
  showSceneSidebar: boolean;
  showHistoryPanel: boolean;
  mobileMainSidebarOpen: boolean;
  mobileSceneSidebarOpen: boolean;
  mobileHistoryPanelOpen: boolean;
  showNewProjectDialog: boolean;
  showNewScriptDialog: boolean;
  newScriptTargetProjectId: string | null;
  showRenameDialog: boolean;
  renameDialogData: unknown;
  mainSidebarWidth: number;
  sceneSidebarWidth: number;
  scrollSyncEnabled: boolean;
  showSceneNotes: boolean;
  showOutlinesInSidebar: boolean;
  focusModeEnabled: boolean;
  paginationEnabled: boolean;
  commentingModeEnabled: boolean;
  outlineVisible: boolean;
  editorFontSize: number;
  lockScriptToolbar: boolean;
  isToolbarLocked: boolean;
  openProjects: string[];
  openScripts: string[];
  openScenes: string[];
  openCharacters: string[];
  openLocations: string[];
  openProps: string[];
  privateOpen: boolean;
  publicOpen: boolean;
  currentUserId: string | null;
  lastActiveScriptId: string | null;
  preferencesLoaded: boolean;
  entityViewerScriptId: string | null;
  projectViewerId: string | null;
  settingsTab: string;
  uiOrder: string | null;
}

/** The names of app.definitions' views, as the views that draw them are named. */
export type WorkspaceView = "script" | "trash" | "settings" | "favorites" | "scenes" | "characters" | "locations" | "project";
export type ThemeSetting = "light" | "dark" | "system";
/** theme.get's answer and the `theme` event's data; systemDark is null in web mode. */
export interface ThemeState {
  theme: ThemeSetting;
  systemDark: boolean | null;
}

export type Modifier = "ctrl" | "alt" | "shift" | "meta";
export type Platform = "mac" | "linux" | "windows";
/** A key binding as store "ShortcutsStore" (`shortcuts`) and the shortcuts.* methods carry it. */
export interface KeyBinding {
  key: string;
  modifiers: Modifier[];
  enabled: boolean;
}
/** Whether an action may take a binding; conflictWith names the action that has it. */
export interface ShortcutAvailability {
  available: boolean;
  reserved: boolean;
  conflictWith: string | null;
}
/** What a key press did while an action's field records (shortcuts.recordKey). */
export interface RecordedKey {
  outcome: "cancelled" | "cleared" | "ignored" | "reserved" | "conflict" | "stored";
  /** Whether the field goes on recording. */
  recording: boolean;
  /** The combination pressed; the unset binding for a press that made none. */
  binding: KeyBinding;
  conflictWith: string | null;
  /** Why the combination was refused, as catalogue segments; null when it was not. */
  message: { key: string }[] | null;
}
/** A key press as the shortcuts.* methods read it: letters and digits by their physical key. */
export interface ShortcutKeyPress {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}
/** A keyboard action of the core's table; the keys are catalogue paths ("settings.shortcuts..."). */
export interface ShortcutActionDefinition {
  id: string;
  scope: "global" | "editor";
  category: string;
  /** The global dispatcher forwards it to shortcuts.runGlobal. */
  globalDispatch?: boolean;
  labelKey: string;
  descriptionKey: string;
}
export interface ViewDefinition {
  id: WorkspaceView;
  secondary: "sceneSidebar" | "trashList" | null;
  right: "history" | null;
  secondaryByDefault: boolean;
  followsSceneSidebarSwitch: boolean;
}
export interface LanguageDefinition {
  code: string;
  name: string;
  flag: string;
  /** The tag numbers, plurals and relative times are formatted for. */
  locale: string;
}
/** app.definitions: the lists and rules of the core the interface draws from, fixed for the session. */
export interface AppDefinitions {
  views: ViewDefinition[];
  settingsTabs: string[];
  languages: LanguageDefinition[];
  defaultLanguage: string;
  themes: ThemeSetting[];
  defaultTheme: ThemeSetting;
  /** Every UIStore field's initial value. */
  uiDefaults: Partial<UIStoreState>;
  /** The bounded UIStore fields (editorFontSize, mainSidebarWidth, sceneSidebarWidth). */
  uiBounds: Record<string, { min: number; max: number }>;
  shortcutActions: ShortcutActionDefinition[];
  shortcutCategories: string[];
  /** The scene and outline colours in picker order, with their CSS colours. */
  sceneColors: SceneColorDefinition[];
}

// --- The scene sidebar (store "SceneSidebarStore") ----------------------------------------
export type SceneColorName =
  | "neutral" | "red" | "orange" | "amber" | "yellow" | "lime" | "green" | "emerald" | "teal"
  | "cyan" | "sky" | "blue" | "indigo" | "violet" | "purple" | "pink" | "rose";
export interface SceneColorDefinition {
  name: SceneColorName;
  display: string;
}
export interface SceneSidebarSceneItem {
  kind: "scene";
  id: string;
  number: number;
  location: string;
  /** Type, time and metadata of the title, in that order, only those present. */
  badges: string[];
  excerpt: string | null;
  color: SceneColorName | null;
  characters: { id: string; name: string; color: string | null }[];
  /** The scene's comments while showSceneNotes is on. */
  notes: { id: string; content: string; color: SceneColorName }[];
}
export interface SceneSidebarOutlineItem {
  kind: "outline";
  id: string;
  level: number;
  title: string;
  color: SceneColorName | null;
}
export type SceneSidebarItem = SceneSidebarSceneItem | SceneSidebarOutlineItem;
export interface SceneSidebarStoreState {
  state: "noScript" | "loading" | "empty" | "items";
  busy: boolean;
  sceneCount: number;
  activeSceneId: string | null;
  /** Filled only while a view watches (scenesWatchSidebar). */
  items: SceneSidebarItem[];
}
export interface SceneDecorations {
  headingNumbers: [number, number][];
  outlineColors: [number, SceneColorName][];
}

/** A summary of the project tree (ProjectsStore `privateProjects` / `publicProjects`). */
export interface EntitySummary {
  id: string;
  name: string;
  description: string | null;
  color: string;
}
export interface SceneSummary {
  id: string;
  documentOrder: number;
  number: number;
  title: string;
  excerpt: string | null;
  characters: { id: string; name: string; color: string }[];
}
export interface ScriptSummary {
  id: string;
  title: string;
  isFavorite: boolean;
  sceneCount: number;
  characterCount: number;
  locationCount: number;
  propCount: number;
}
/** ProjectsStore `scriptChildren` entries: the lists under a script, read while it is
 * expanded in the tree or shown in a list view. */
export interface ScriptChildren {
  scenes: SceneSummary[];
  characters: EntitySummary[];
  locations: EntitySummary[];
  props: EntitySummary[];
}
export interface ProjectSummary {
  id: string;
  name: string;
  scripts: ScriptSummary[];
}
/** TrashStore `trashedProjects` entries. */
export interface TrashedProject {
  id: string;
  name: string;
  isPrivate: boolean;
  deletedAt: number;
  scripts: { id: string; title: string; projectId: string; deletedAt: number }[];
}
/** TrashStore `trashedScripts` entries (scripts whose project is not in the trash). */
export interface TrashedScript {
  id: string;
  title: string;
  projectId: string;
  projectName: string;
  deletedAt: number;
}
/** TrashStore `trashRows`: every trashed script, newest deletion first (`trashCount` counts them). */
export interface TrashRow {
  id: string;
  title: string;
  projectId: string;
  /** Empty when the entry kept none: the view shows its "unknown project" text. */
  projectName: string;
  deletedAt: number;
}
/** TrashStore `trashedScriptPreview`: the blocks of the stored document that show text. */
export interface PreviewLine {
  /** The element type ("heading", "action", ...), "outline" or "paragraph". */
  type: string;
  text: string;
}
/** ListsStore `projectsByName`: every project by name, with its scripts' ids by title. */
export interface ProjectByName {
  id: string;
  name: string;
  scriptCount: number;
  scriptIds: string[];
}
/** ListsStore `favoriteScripts`: the favourites in tree order, with their project. */
export type FavoriteScript = ScriptSummary & { projectId: string };
/** ListsStore `entityViewLists`: the lists of the script a list view shows, sorted. */
export interface EntityViewLists {
  scriptId: string;
  scenes: SceneSummary[];
  characters: EntitySummary[];
  locations: EntitySummary[];
  sceneCount: number;
  characterCount: number;
  locationCount: number;
}
/** Where a node is dropped in the project tree, relative to the target node. */
export type DropPosition = "before" | "after" | "on";
export interface DropPlace {
  target: string;
  position: DropPosition;
}
/** projects.moveTreeNode's answer: whether the drop moved the node and, if so, which move it
 * was and where the node now is (index among `count` items of the project `parentId`, or of its
 * section when `parentId` is null). */
export type TreeMoveResult =
  | { moved: false }
  | { moved: true; move: "reorderProject" | "reorderScript" | "moveScriptBetweenProjects"; parentId: string | null; index: number; count: number };
/** What trash.restoreScript restored besides the script. */
export interface ScriptRestoreResult {
  success: true;
  restoredProjectId?: string;
  recreatedProjectId?: string;
}

/** A point in window coordinates (CSS pixels) and the window's inner size, as the comment box's
 * methods take them; the core places and bounds the box. */
export interface WindowPoint {
  x: number;
  y: number;
}
export interface WindowSize {
  width: number;
  height: number;
}
/** ScriptStore `floatingCommentInput`: the comment box, with what it offers decided by the core. */
export interface FloatingCommentInput {
  isOpen: boolean;
  position: WindowPoint | null;
  editingNoteId: string | null;
  selectedText: string | null;
  targetNodeKey: string | null;
  color: string;
  isSaving: boolean;
  readOnly: boolean;
  canDelete: boolean;
  canSave: boolean;
  saveLabel: "add" | "update" | "saving";
  /** The colour names, in the order the box offers them. */
  colors: string[];
}
/** ScriptStore `notes`: the open script's comments, newest first. */
export interface CommentNote {
  id: string;
  content: string;
  color: string;
  inlineMarkId: string;
  createdBy: string;
  createdByName: string;
  createdByAvatar?: string;
  createdAt: number;
  updatedAt?: number;
  sceneId?: string;
}

export interface ScriptExportResult {
  fileName: string;
  saved: boolean;
  /** Web mode: the one-time path the file is served at. */
  download?: string;
}

/** A PDF export's progress ("export.progress" events). */
export interface ExportProgress {
  kind: "pdf";
  pages?: number;
  total?: number;
  finished: boolean;
}

/** The open script's statistics, every figure the core's ("statistics.watch", "statistics" events). */
export interface ScriptStatistics {
  totalWords: number;
  pages: number;
  runtime: number;
  /** The runtime as the cards show it: "42 min", "1h 5m", "2h". */
  runtimeText: string;
  dialogueWords: number;
  actionWords: number;
  dialoguePercent: number;
  actionPercent: number;
  elementRows: { type: string; blocks: number; words: number; percent: number }[];
  sceneWords: { title: string; words: number }[];
  averageSceneLength: number;
  longestScene: { title: string; words: number } | null;
  shortestScene: { title: string; words: number } | null;
  characterRows: { id: string; name: string; blocks: number; words: number; percent: number; color: string; fill: string | null; paletteIndex: number }[];
  locationRows: { id: string; name: string; scenes: number; percent: number; color: string; fill: string | null; paletteIndex: number }[];
  /** The bars of the characters' chart: the first rows, names shortened for the axis. */
  characterChart: { id: string; name: string; label: string; words: number; blocks: number; color: string; fill: string | null; paletteIndex: number }[];
  locationChart: { id: string; name: string; label: string; scenes: number; color: string; fill: string | null; paletteIndex: number }[];
  scenes: number;
  characters: number;
  locations: number;
}

/** The feedback dialog's whole state, as the core sends it ("feedback.open", "feedback" events). */
export type FeedbackType = "suggestion" | "bug" | "rating";
export interface FeedbackState {
  configured: boolean;
  /** Changes whenever a fresh form starts (open, close, "Send another"). */
  formGeneration: number;
  /** The build setting that holds the form identifier (named by the not-configured notice). */
  formIdSetting: string;
  type: FeedbackType;
  types: FeedbackType[];
  message: string;
  /** Catalogue path of the message field's placeholder. */
  messagePlaceholder: string;
  rating: number;
  maxRating: number;
  showRating: boolean;
  email: string;
  /** Catalogue paths of the last attempt's errors. */
  errors: { message?: string; rating?: string; email?: string };
  sendFailed: boolean;
  sent: boolean;
  challengeBusy: boolean;
  formBusy: boolean;
  busy: boolean;
  /** Share of the anti-spam challenge's squarings done (0 to 1). */
  progress: number;
  maxMessageLength: number;
  maxEmailLength: number;
}
/** What the view reports about itself for the record. */
export interface FeedbackViewInfo {
  userAgent: string;
  platform: string | null;
  hostname: string | null;
}
/** One hit of a search ("search.results" events). */
export interface SearchHit {
  id: string;
  type: "script" | "note";
  scriptId: string;
  scriptTitle: string;
  projectId: string;
  projectName: string;
  /** The nearest scene heading; absent when the interface's own words title it (`titleKey`). */
  title?: string;
  titleKey?: string;
  excerpt: string;
  matchedText: string;
  matchIndex: number;
  /** Where the matched text stands in the excerpt (UTF-16 units), for the highlight. */
  highlightStart: number;
  highlightLength: number;
  inlineMarkId?: string;
}

/** A search's answer to a change of its input: the results follow as an event with the same run. */
export interface SearchQueryState {
  run: number;
  status: "hint" | "searching" | "idle";
}

/** The hits of one search, grouped by script in the order of each script's first hit. */
export interface SearchResults {
  run: number;
  status: "done";
  query: string;
  count: number;
  groups: { scriptId: string; scriptTitle: string; projectName: string; results: SearchHit[] }[];
}

/** Where the editor went for an opened hit. */
export interface SearchTarget {
  type: "script" | "note";
  key: number;
  selected?: boolean;
  /** The hit's selection, when the text was found again. */
  selection?: { anchor: { key: number; offset: number }; focus: { key: number; offset: number } };
  inlineMarkId?: string;
}

export class Api {
  constructor(private readonly bridge: Bridge) {}

  private call<T>(method: string, params: unknown = {}): Promise<T> {
    return this.bridge.call<T>(method, params);
  }

  // Application
  appInfo(): Promise<{ name: string; version: string; mode: "desktop" | "web" }> {
    return this.call("app.info", {});
  }
  /**
   * Every mirrored store's current values, keyed by store name, with "Window" ({ title }) and
   * "toasts" (those raised before any view was there), for a view that just connected.
   */
  appStores(): Promise<Record<string, unknown>> {
    return this.call("app.stores", {});
  }
  appDefinitions(): Promise<AppDefinitions> {
    return this.call("app.definitions", {});
  }

  // Account (the user store's operations and the profile service)
  userLogin(email: string, password: string): Promise<{ user: AccountUser; isNewUser: boolean }> {
    return this.call("user.login", { email, password });
  }
  /** With `confirmPassword` (the form's second entry) the form's own checks run first; a failed
   * check is refused with the code "checkFailed" and the key of its text. */
  userRegister(email: string, password: string, name?: string, confirmPassword?: string): Promise<{ user: AccountUser; isNewUser: boolean }> {
    return this.call("user.register", { email, password, name, confirmPassword });
  }
  userLogout(): Promise<{ success: true }> {
    return this.call("user.logout", {});
  }
  userClearLoginError(): Promise<null> {
    return this.call("user.clearLoginError", {});
  }
  userSetShowAuthDialog(show: boolean): Promise<null> {
    return this.call("user.setShowAuthDialog", { show });
  }
  userUpdateProfile(update: { name?: string; avatar_url?: string }): Promise<{ success: true }> {
    return this.call("user.updateProfile", update);
  }
  profileChangePassword(newPassword: string, confirmPassword: string): Promise<{ success: true }> {
    return this.call("profile.changePassword", { newPassword, confirmPassword });
  }
  profileChangeEmail(newEmail: string): Promise<{ success: true }> {
    return this.call("profile.changeEmail", { newEmail });
  }
  userClearProfileUpdateError(): Promise<null> {
    return this.call("user.clearProfileUpdateError", {});
  }
  uiOpenProfileSettings(): Promise<null> {
    return this.call("ui.openProfileSettings", {});
  }
  /** The e-mail link page's outcome for its address (answered once it is known, within 5 s). */
  authCompleteCallback(query: string, fragment: string): Promise<AuthCallbackOutcome> {
    return this.call("auth.completeCallback", { query, fragment });
  }
  /** The password-reset form's new password; answers where to go next. */
  authResetPassword(password: string, confirmPassword: string): Promise<{ success: true; redirectTo: string }> {
    return this.call("auth.resetPassword", { password, confirmPassword });
  }

  // Sync
  syncStatus(): Promise<SyncStatus> {
    return this.call("sync.status", {});
  }
  syncRecentItems(limit = 25): Promise<SyncQueueItem[]> {
    return this.call("sync.recentItems", { limit });
  }

  // Scripts and projects
  scriptActive(): Promise<{ id: string; title: string; projectId?: string } | null> {
    return this.call("script.active", {});
  }
  scriptLoadAndActivate(scriptId: string): Promise<unknown> {
    return this.call("script.loadAndActivate", { scriptId });
  }
  projectList(): Promise<unknown[]> {
    return this.call("project.list", {});
  }

  // Editor
  editorSnapshot(): Promise<Snapshot> {
    return this.call("editor.snapshot", {});
  }
  editorApply(version: number, ops: EditorOp[]): Promise<Patch> {
    return this.call("editor.apply", { version, ops });
  }
  editorDefinitions(): Promise<EditorDefinitions> {
    return this.call("editor.definitions", {});
  }
  editorPageStarts(): Promise<PageStarts> {
    return this.call("editor.pageStarts", {});
  }

  // UI store (store "UIStore"; every operation answers null unless it says otherwise)
  uiSetShowMainSidebar(value: boolean): Promise<null> {
    return this.call("ui.setShowMainSidebar", { value });
  }
  uiSetShowSceneSidebar(value: boolean): Promise<null> {
    return this.call("ui.setShowSceneSidebar", { value });
  }
  /** Percent of the window width. */
  uiSetMainSidebarWidth(value: number): Promise<null> {
    return this.call("ui.setMainSidebarWidth", { value });
  }
  uiSetSceneSidebarWidth(value: number): Promise<null> {
    return this.call("ui.setSceneSidebarWidth", { value });
  }
  uiSetLayout(showMain: boolean, showScene: boolean): Promise<null> {
    return this.call("ui.setLayout", { showMain, showScene });
  }
  /** Either sidebar shown: both hidden; both hidden: both shown. */
  uiSetMinimalLayout(): Promise<null> {
    return this.call("ui.setMinimalLayout", {});
  }
  uiToggleHistoryPanel(): Promise<null> {
    return this.call("ui.toggleHistoryPanel", {});
  }
  /** The narrow layout's History button: the panel toggled and the history drawer opened. */
  uiOpenHistoryDrawer(): Promise<null> {
    return this.call("ui.openHistoryDrawer", {});
  }
  uiSetLockScriptToolbar(value: boolean): Promise<null> {
    return this.call("ui.setLockScriptToolbar", { value });
  }
  uiSetToolbarLocked(value: boolean): Promise<null> {
    return this.call("ui.setToolbarLocked", { value });
  }
  uiSetMobileMainSidebarOpen(value: boolean): Promise<null> {
    return this.call("ui.setMobileMainSidebarOpen", { value });
  }
  uiSetMobileSceneSidebarOpen(value: boolean): Promise<null> {
    return this.call("ui.setMobileSceneSidebarOpen", { value });
  }
  uiSetMobileHistoryPanelOpen(value: boolean): Promise<null> {
    return this.call("ui.setMobileHistoryPanelOpen", { value });
  }
  uiSetFocusModeEnabled(value: boolean): Promise<null> {
    return this.call("ui.setFocusModeEnabled", { value });
  }
  uiToggleFocusMode(): Promise<null> {
    return this.call("ui.toggleFocusMode", {});
  }
  uiSetPaginationEnabled(value: boolean): Promise<null> {
    return this.call("ui.setPaginationEnabled", { value });
  }
  uiTogglePagination(): Promise<null> {
    return this.call("ui.togglePagination", {});
  }
  uiSetCommentingModeEnabled(value: boolean): Promise<null> {
    return this.call("ui.setCommentingModeEnabled", { value });
  }
  uiToggleCommentingMode(): Promise<null> {
    return this.call("ui.toggleCommentingMode", {});
  }
  uiSetOutlineVisible(value: boolean): Promise<null> {
    return this.call("ui.setOutlineVisible", { value });
  }
  uiToggleOutlineVisible(): Promise<null> {
    return this.call("ui.toggleOutlineVisible", {});
  }
  uiSetScrollSyncEnabled(value: boolean): Promise<null> {
    return this.call("ui.setScrollSyncEnabled", { value });
  }
  uiToggleScrollSync(): Promise<null> {
    return this.call("ui.toggleScrollSync", {});
  }
  uiSetShowSceneNotes(value: boolean): Promise<null> {
    return this.call("ui.setShowSceneNotes", { value });
  }
  uiToggleShowSceneNotes(): Promise<null> {
    return this.call("ui.toggleShowSceneNotes", {});
  }
  uiSetShowOutlinesInSidebar(value: boolean): Promise<null> {
    return this.call("ui.setShowOutlinesInSidebar", { value });
  }
  uiToggleShowOutlinesInSidebar(): Promise<null> {
    return this.call("ui.toggleShowOutlinesInSidebar", {});
  }
  /** Pixels; the core keeps it within 12..24. */
  uiSetEditorFontSize(value: number): Promise<null> {
    return this.call("ui.setEditorFontSize", { value });
  }
  /** Font size and the editor switches back to the core's defaults, in one write. */
  uiResetEditorSettings(): Promise<null> {
    return this.call("ui.resetEditorSettings", {});
  }
  uiToggleProject(id: string): Promise<null> {
    return this.call("ui.toggleProject", { id });
  }
  uiToggleScript(id: string): Promise<null> {
    return this.call("ui.toggleScript", { id });
  }
  uiToggleScenes(id: string): Promise<null> {
    return this.call("ui.toggleScenes", { id });
  }
  uiToggleCharacters(id: string): Promise<null> {
    return this.call("ui.toggleCharacters", { id });
  }
  uiToggleLocations(id: string): Promise<null> {
    return this.call("ui.toggleLocations", { id });
  }
  uiToggleProps(id: string): Promise<null> {
    return this.call("ui.toggleProps", { id });
  }
  uiSetPrivateOpen(value: boolean): Promise<null> {
    return this.call("ui.setPrivateOpen", { value });
  }
  uiSetPublicOpen(value: boolean): Promise<null> {
    return this.call("ui.setPublicOpen", { value });
  }
  /** Any view but "script" closes the active script. */
  uiNavigateTo(view: WorkspaceView): Promise<null> {
    return this.call("ui.navigateTo", { view });
  }
  uiNavigateToEntityViewer(view: "scenes" | "characters" | "locations", scriptId: string): Promise<null> {
    return this.call("ui.navigateToEntityViewer", { view, scriptId });
  }
  uiNavigateToProject(projectId: string): Promise<null> {
    return this.call("ui.navigateToProject", { projectId });
  }
  uiNavigateToScript(): Promise<null> {
    return this.call("ui.navigateToScript", {});
  }
  uiSetShowNewProjectDialog(value: boolean): Promise<null> {
    return this.call("ui.setShowNewProjectDialog", { value });
  }
  uiSetShowNewScriptDialog(value: boolean): Promise<null> {
    return this.call("ui.setShowNewScriptDialog", { value });
  }
  uiOpenNewScriptDialog(projectId: string | null): Promise<null> {
    return this.call("ui.openNewScriptDialog", { projectId });
  }
  uiSetShowRenameDialog(show: boolean, data: unknown = null): Promise<null> {
    return this.call("ui.setShowRenameDialog", { show, data });
  }
  /** One of app.definitions' settingsTabs. */
  uiSetSettingsTab(tab: string): Promise<null> {
    return this.call("ui.setSettingsTab", { tab });
  }
  uiSavePreferences(): Promise<null> {
    return this.call("ui.savePreferences", {});
  }
  uiClearLastActiveScript(): Promise<null> {
    return this.call("ui.clearLastActiveScript", {});
  }

  // Key bindings (store "ShortcutsStore"). A press is named by its key and modifier states.
  /** Web mode: the browser's platform name (navigator.platform), told once; desktop ignores it. */
  shortcutsReportBrowserPlatform(name: string): Promise<{ platform: Platform }> {
    return this.call("shortcuts.reportBrowserPlatform", { name });
  }
  /** Refused (stored false) when reserved or when another action has it. */
  shortcutsUpdateShortcut(actionId: string, binding: KeyBinding): Promise<ShortcutAvailability & { stored: boolean }> {
    return this.call("shortcuts.updateShortcut", { actionId, binding });
  }
  shortcutsResetShortcut(actionId: string): Promise<null> {
    return this.call("shortcuts.resetShortcut", { actionId });
  }
  shortcutsResetAllShortcuts(): Promise<null> {
    return this.call("shortcuts.resetAllShortcuts", {});
  }
  shortcutsGetShortcut(actionId: string): Promise<KeyBinding> {
    return this.call("shortcuts.getShortcut", { actionId });
  }
  shortcutsGetShortcutString(actionId: string): Promise<string> {
    return this.call("shortcuts.getShortcutString", { actionId });
  }
  shortcutsIsShortcutAvailable(actionId: string, binding: KeyBinding): Promise<ShortcutAvailability> {
    return this.call("shortcuts.isShortcutAvailable", { actionId, binding });
  }
  shortcutsMatchEvent(press: { key: string; ctrlKey: boolean; altKey: boolean; shiftKey: boolean; metaKey: boolean }): Promise<string | null> {
    return this.call("shortcuts.matchEvent", press);
  }
  shortcutsRecordKey(actionId: string, press: ShortcutKeyPress): Promise<RecordedKey> {
    return this.call("shortcuts.recordKey", { actionId, ...press });
  }
  shortcutsRunGlobal(actionId: string): Promise<{ executed: boolean; reason?: string }> {
    return this.call("shortcuts.runGlobal", { actionId });
  }
  shortcutsExportShortcuts(): Promise<string> {
    return this.call("shortcuts.exportShortcuts", {});
  }

  // Language and theme of this machine (events "locale" {code} and "theme" ThemeState)
  /** The stored language, else the one detected from the system's tag (e.g. navigator.language). */
  localeGet(systemLanguage: string): Promise<{ code: string }> {
    return this.call("locale.get", { systemLanguage });
  }
  /** Call once the language's catalogue has loaded. */
  localeSet(code: string): Promise<{ code: string }> {
    return this.call("locale.set", { code });
  }
  themeGet(): Promise<ThemeState> {
    return this.call("theme.get", {});
  }
  themeSet(theme: ThemeSetting): Promise<ThemeState> {
    return this.call("theme.set", { theme });
  }

  // Projects and trash (stores "ProjectsStore" and "TrashStore"). The owner of what is created
  // or saved is always the current user. A failure answers an error carrying the catalogue key
  // of its toast; the toasts themselves arrive as `toast` events.
  /** A dry run of the rule for names and titles: `key` is the catalogue text of a refusal. */
  projectsCheckName(name: string): Promise<{ valid: boolean; key: string | null }> {
    return this.call("projects.checkName", { name });
  }
  projectsSetActiveItemId(id: string | null): Promise<null> {
    return this.call("projects.setActiveItemId", { id });
  }
  /** Answers the new project's id. */
  projectsCreateProject(name: string, isPrivate = true): Promise<{ id: string }> {
    return this.call("projects.createProject", { name, isPrivate });
  }
  /** Answers the new script's id; the script is opened. */
  projectsCreateScript(title: string, projectId: string): Promise<{ id: string }> {
    return this.call("projects.createScript", { title, projectId });
  }
  /** movedToTrash: the project had script records and went to the trash. */
  projectsDeleteProject(projectId: string, isPrivate: boolean): Promise<{ movedToTrash: boolean }> {
    return this.call("projects.deleteProject", { projectId, isPrivate });
  }
  projectsDeleteScript(scriptId: string, projectId: string): Promise<null> {
    return this.call("projects.deleteScript", { scriptId, projectId });
  }
  projectsRenameProject(id: string, name: string, isPrivate: boolean): Promise<null> {
    return this.call("projects.renameProject", { id, name, isPrivate });
  }
  projectsRenameScript(id: string, title: string, projectId: string): Promise<null> {
    return this.call("projects.renameScript", { id, title, projectId });
  }
  projectsLoadProjectsFromDB(): Promise<null> {
    return this.call("projects.loadProjectsFromDB", {});
  }
  /** Answers the new favourite flag. */
  projectsToggleScriptFavorite(scriptId: string, projectId: string): Promise<{ isFavorite: boolean }> {
    return this.call("projects.toggleScriptFavorite", { scriptId, projectId });
  }
  projectsGetFavoriteScripts(): Promise<ScriptSummary[]> {
    return this.call("projects.getFavoriteScripts", {});
  }
  /** Private section first, then public. */
  projectsGetAllProjects(): Promise<ProjectSummary[]> {
    return this.call("projects.getAllProjects", {});
  }
  projectsMoveProjectBetweenSections(projectId: string, toPrivate: boolean): Promise<null> {
    return this.call("projects.moveProjectBetweenSections", { projectId, toPrivate });
  }
  /** A tree node ("project:<id>", "script:<id>") dropped before, after or on another: the core
   * decides which move it is, makes it and answers where the node now is. */
  projectsMoveTreeNode(dragged: string, target: string, position: DropPosition): Promise<TreeMoveResult> {
    return this.call("projects.moveTreeNode", { dragged, target, position });
  }
  /** Where dropping the node moves something, in screen order: rows to drop on for a pointer;
   * for the keyboard, gaps between rows of the dragged kind and rows of the other kind. */
  projectsDropTargets(dragged: string, keyboard: boolean): Promise<DropPlace[]> {
    return this.call("projects.dropTargets", { dragged, keyboard });
  }
  trashLoadTrash(): Promise<null> {
    return this.call("trash.loadTrash", {});
  }
  trashRestoreProject(projectId: string): Promise<null> {
    return this.call("trash.restoreProject", { projectId });
  }
  trashRestoreScript(scriptId: string): Promise<ScriptRestoreResult> {
    return this.call("trash.restoreScript", { scriptId });
  }
  trashPermanentlyDeleteProject(projectId: string): Promise<null> {
    return this.call("trash.permanentlyDeleteProject", { projectId });
  }
  trashPermanentlyDeleteScript(scriptId: string): Promise<null> {
    return this.call("trash.permanentlyDeleteScript", { scriptId });
  }
  trashEmptyTrash(): Promise<null> {
    return this.call("trash.emptyTrash", {});
  }
  /** Shows the Trash view, with the trash read again. */
  trashOpen(): Promise<null> {
    return this.call("trash.open", {});
  }
  /** Chooses a trashed script: it is selected and its preview (`trashedScriptPreview`) loaded. */
  trashOpenPreview(id: string): Promise<{ loaded: boolean }> {
    return this.call("trash.openPreview", { id });
  }

  // Opening a script and starting a new one, as the writer does it
  /** Marks the script in the tree, loads and activates it, and shows the script view. */
  scriptOpen(scriptId: string): Promise<{ id: string; title: string; projectId?: string } | null> {
    return this.call("script.open", { scriptId });
  }
  /** Opens the new-script dialog offering `projectId`, else the open script's project, else the first by name. */
  scriptOpenNewScriptDialog(projectId: string | null): Promise<null> {
    return this.call("script.openNewScriptDialog", { projectId });
  }
  /** The new-script dialog without projects: closes it and opens the new-project dialog. */
  scriptCreateProjectFirst(): Promise<null> {
    return this.call("script.createProjectFirst", {});
  }

  // --- The script toolbar's import and export ---------------------------------------------
  /** Whether a chosen file's name and size suit the import; a refused one is toasted by the core. */
  scriptCheckImportFile(mode: "fountain" | "fdx", fileName: string, size: number): Promise<{ accepted: boolean }> {
    return this.call("script.checkImportFile", { mode, fileName, size });
  }
  /**
   * Replaces the open script's content with the file's bytes (base64); the core refuses what is
   * not UTF-8 text, and toasts the outcome.
   */
  scriptImportFile(mode: "fountain" | "fdx", fileName: string, bytes: string): Promise<{ imported: boolean }> {
    return this.call("script.importFile", { mode, fileName, bytes });
  }
  /**
   * Delivers the open script: on the desktop written (the PDF where the save dialog says;
   * `saved` false when it was cancelled), in web mode offered once at `download` for the browser
   * to fetch under `fileName`. `dialogTitle` and `fileTypeName` are the desktop save dialog's
   * texts in the interface's language.
   */
  scriptExport(kind: "pdf" | "fountain" | "fdx", dialogTitle: string, fileTypeName: string): Promise<ScriptExportResult> {
    return this.call("script.export", { kind, dialogTitle, fileTypeName });
  }

  // --- Workspace backups (the settings' Backup tab) ---------------------------------------------
  /** What the database holds, the last backup time and whether the reminder is due. */
  backupStatus(): Promise<BackupStatus> {
    return this.call("backup.status", {});
  }
  /** Writes the whole database to a new backup file; progress arrives as "backup.progress" events. */
  backupExport(): Promise<BackupExportResult> {
    return this.call("backup.export", {});
  }
  /** Whether a chosen file's name is a backup's; a refused one is toasted by the core. */
  backupCheckFile(fileName: string): Promise<{ accepted: boolean }> {
    return this.call("backup.checkFile", { fileName });
  }
  /** Merges the backup file's records into the database or replaces them; the outcome is toasted by the core. */
  backupImport(fileName: string, text: string, mode: BackupImportMode): Promise<BackupImportResult> {
    return this.call("backup.import", { fileName, text, mode });
  }
  /** The workspace read again from the database as at start-up (the reload toast's button). */
  backupReloadWorkspace(): Promise<null> {
    return this.call("backup.reloadWorkspace", {});
  }

  // --- The title page panel -------------------------------------------------------------------
  /** Sets one field of the open script's title page; the core saves it shortly after. */
  titlePageUpdateField(field: TitlePageField, value: string): Promise<null> {
    return this.call("titlePage.updateField", { field, value });
  }
  /** Collapses (true) or expands (false) the title page panel. */
  titlePageSetCollapsed(collapsed: boolean): Promise<null> {
    return this.call("titlePage.setCollapsed", { collapsed });
  }
  /** Collapses an expanded title page panel, expands a collapsed one. */
  titlePageToggleCollapsed(): Promise<null> {
    return this.call("titlePage.toggleCollapsed", {});
  }

  // --- Inline comments (the comment box is ScriptStore `floatingCommentInput`) --------------
  /** The hover button of a block: its first mark's comment (at `markPosition`, the mark's left
   * bottom corner), nothing for a blank block, else a new comment on the block (below `position`,
   * the block's left bottom corner). */
  commentsOpenForBlock(blockKey: number, position: WindowPoint, markPosition: WindowPoint | null, window: WindowSize): Promise<{ opened: boolean }> {
    return this.call("comments.openForBlock", { blockKey, position, markPosition, window });
  }
  /** A click on a comment mark; `position` is the mark's left bottom corner. */
  commentsOpenForMark(markId: string, position: WindowPoint, window: WindowSize): Promise<{ opened: boolean }> {
    return this.call("comments.openForMark", { markId, position, window });
  }
  commentsClose(): Promise<null> {
    return this.call("comments.close", {});
  }
  commentsSetColor(color: string): Promise<null> {
    return this.call("comments.setColor", { color });
  }
  /** Saves the box's text; a new comment's failed record answers an error and leaves the box open. */
  commentsSave(text: string): Promise<null> {
    return this.call("comments.save", { text });
  }
  commentsDelete(): Promise<null> {
    return this.call("comments.delete", {});
  }

  // --- The scene sidebar ---------------------------------------------------------------------
  /** The sidebar is shown (true) or gone (false); the store's items are sent while one is shown. */
  scenesWatchSidebar(watching: boolean): Promise<null> {
    return this.call("scenes.watchSidebar", { watching });
  }
  /** The displayed items a dragged scene may be dropped over, with their displayed index. */
  scenesDropTargets(sceneId: string): Promise<{ id: string; index: number }[]> {
    return this.call("scenes.dropTargets", { sceneId });
  }
  /** Drops a dragged scene over an item; answered once the move (if any) ran. */
  scenesReorder(sceneId: string, overId: string): Promise<{ moved: boolean; fromIndex: number | null; toIndex: number | null }> {
    return this.call("scenes.reorder", { sceneId, overId });
  }
  /** Puts the caret at the scene's heading (opening `scriptId` first when given): the heading's key. */
  scenesNavigate(sceneId: string, scriptId?: string): Promise<{ key: number } | null> {
    return this.call("scenes.navigate", scriptId === undefined ? { sceneId } : { sceneId, scriptId });
  }
  /** Sets or (null) removes a scene's or outline entry's colour. */
  scenesSetColor(kind: "scene" | "outline", id: string, color: SceneColorName | null): Promise<null> {
    return this.call("scenes.setColor", { kind, id, color });
  }
  /** The open document's heading numbers and outline colours (also sent as "editor.sceneDecorations"). */
  editorSceneDecorations(): Promise<SceneDecorations> {
    return this.call("editor.sceneDecorations", {});
  }

  // --- Statistics ----------------------------------------------------------------------------
  /**
   * The statistics dialog opens (true: answers the figures, then "statistics" events carry them
   * whenever they change) or closes (false: answers null).
   */
  statisticsWatch(watching: true): Promise<ScriptStatistics>;
  statisticsWatch(watching: false): Promise<null>;
  statisticsWatch(watching: boolean): Promise<ScriptStatistics | null> {
    return this.call("statistics.watch", { watching });
  }
  /** Takes a snapshot of the open script (a blank title gives the default one). */
  versionsCreateSnapshot(title: string | null): Promise<VersionSummary | null> {
    return this.call("versions.createSnapshot", { title });
  }
  /** Restores a version into the open script, a snapshot of the current text taken first. */
  versionsRestore(versionId: string): Promise<boolean> {
    return this.call("versions.restore", { versionId });
  }
  versionsRename(versionId: string, title: string): Promise<boolean> {
    return this.call("versions.rename", { versionId, title });
  }
  versionsDelete(versionId: string): Promise<boolean> {
    return this.call("versions.delete", { versionId });
  }

  // Feedback dialog
  /** Opens a fresh form; answers its state, then "feedback" events carry each change. */
  feedbackOpen(view: FeedbackViewInfo): Promise<FeedbackState> {
    return this.call("feedback.open", view);
  }
  /** Closes the dialog: the form is reset and a running send given up. */
  feedbackClose(): Promise<null> {
    return this.call("feedback.close", {});
  }
  feedbackSetType(type: FeedbackType): Promise<FeedbackState> {
    return this.call("feedback.setType", { type });
  }
  feedbackSetRating(rating: number): Promise<FeedbackState> {
    return this.call("feedback.setRating", { rating });
  }
  feedbackSetMessage(text: string): Promise<null> {
    return this.call("feedback.setMessage", { text });
  }
  feedbackSetEmail(text: string): Promise<null> {
    return this.call("feedback.setEmail", { text });
  }
  feedbackSetTrapField(text: string): Promise<null> {
    return this.call("feedback.setTrapField", { text });
  }
  /** "Send feedback": the core checks, solves the anti-spam challenge and posts. */
  feedbackSend(): Promise<FeedbackState> {
    return this.call("feedback.send", {});
  }
  feedbackSendAnother(): Promise<FeedbackState> {
    return this.call("feedback.sendAnother", {});
  }
  // --- Writing assistant ---------------------------------------------------------------------
  /** Opens the scene generation dialog; an anonymous user is sent to the sign-in dialog instead. */
  aiOpenGenerateDialog(): Promise<{ opened: boolean }> {
    return this.call("ai.openGenerateDialog");
  }
  /** Opens the regeneration dialog for a scene of the scene list (or the sign-in dialog). */
  aiOpenRegenerateDialog(sceneId: string): Promise<{ opened: boolean }> {
    return this.call("ai.openRegenerateDialog", { sceneId });
  }
  aiCloseDialog(): Promise<null> {
    return this.call("ai.closeDialog");
  }
  /** Generates new scenes appended at the end of the open script (the count is bounded by the core). */
  aiGenerateScenes(count: number, instructions: string): Promise<null> {
    return this.call("ai.generateScenes", { count, instructions });
  }
  /** Regenerates the dialog's scene in place. */
  aiRegenerateScene(instructions: string): Promise<null> {
    return this.call("ai.regenerateScene", { instructions });
  }
  // --- Search --------------------------------------------------------------------------------
  /** The search input changed: hint, searching or idle at once; the hits come as "search.results". */
  searchQuery(query: string): Promise<SearchQueryState> {
    return this.call("search.query", { query });
  }
  /** The search dialog closed: a waiting search is cancelled and the results forgotten. */
  searchClose(): Promise<null> {
    return this.call("search.close", {});
  }
  /** Opens a hit of the last search in its script with the matched text selected. */
  searchOpen(resultId: string): Promise<SearchTarget | null> {
    return this.call("search.open", { resultId });
  }
  }
