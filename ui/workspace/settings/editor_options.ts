// The editor tab's switches, grouped into their cards in display order. Message keys follow the
// catalogue's pattern under settings.editor: `<card>CardTitle`, `<card>CardDescription`,
// `<switch>` and `<switch>Description`. Their initial values and Reset to Defaults are the core's
// (app.definitions' uiDefaults, ui.resetEditorSettings).

import type { Api } from "../../bridge/api";

export interface EditorSwitch {
  /** The UIStore field the switch shows. */
  field: string;
  /** Its message key. */
  key: string;
  set: (api: Api, on: boolean) => Promise<null>;
}

export interface EditorSwitchCard {
  key: string;
  switches: EditorSwitch[];
}

export const EDITOR_SWITCH_CARDS: EditorSwitchCard[] = [
  { key: "displayOptions", switches: [
    { field: "paginationEnabled", key: "showPageBreaks", set: (api, on) => api.uiSetPaginationEnabled(on) },
    { field: "outlineVisible", key: "showOutlines", set: (api, on) => api.uiSetOutlineVisible(on) },
  ] },
  { key: "editorModes", switches: [
    { field: "focusModeEnabled", key: "focusMode", set: (api, on) => api.uiSetFocusModeEnabled(on) },
    { field: "commentingModeEnabled", key: "commentingMode", set: (api, on) => api.uiSetCommentingModeEnabled(on) },
  ] },
  { key: "sceneSidebar", switches: [
    { field: "scrollSyncEnabled", key: "scrollSync", set: (api, on) => api.uiSetScrollSyncEnabled(on) },
    { field: "showSceneNotes", key: "showSceneNotes", set: (api, on) => api.uiSetShowSceneNotes(on) },
    { field: "showOutlinesInSidebar", key: "showOutlinesInSidebar", set: (api, on) => api.uiSetShowOutlinesInSidebar(on) },
  ] },
  { key: "toolbar", switches: [
    { field: "lockScriptToolbar", key: "lockScriptToolbar", set: (api, on) => api.uiSetLockScriptToolbar(on) },
  ] },
];
