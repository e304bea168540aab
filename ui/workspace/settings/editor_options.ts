// The editor tab's switches, grouped into their cards in display order, and the reset that puts
// the font size and every switch back to its initial value. Message keys follow the catalogue's
// pattern under settings.editor: `<card>CardTitle`, `<card>CardDescription`, `<switch>` and
// `<switch>Description`.

import type { Api } from "../../bridge/api";
import { DEFAULT_FONT_SIZE } from "../formatting_bar";

export interface EditorSwitch {
  /** The UIStore field the switch shows. */
  field: string;
  /** Its message key. */
  key: string;
  /** The field's initial value, also what Reset to Defaults sets. */
  initial: boolean;
  set: (api: Api, on: boolean) => Promise<null>;
  /** Whether what it controls exists yet (page breaks, comments and the scene sidebar do not):
   * a switch that changes nothing on screen is not offered, though Reset still resets it. */
  offered: boolean;
}

export interface EditorSwitchCard {
  key: string;
  switches: EditorSwitch[];
}

const NOT_BUILT = new Set(["paginationEnabled", "commentingModeEnabled", "scrollSyncEnabled", "showSceneNotes", "showOutlinesInSidebar"]);

const CARDS: { key: string; switches: Omit<EditorSwitch, "offered">[] }[] = [
  { key: "displayOptions", switches: [
    { field: "paginationEnabled", key: "showPageBreaks", initial: false, set: (api, on) => api.uiSetPaginationEnabled(on) },
    { field: "outlineVisible", key: "showOutlines", initial: true, set: (api, on) => api.uiSetOutlineVisible(on) },
  ] },
  { key: "editorModes", switches: [
    { field: "focusModeEnabled", key: "focusMode", initial: false, set: (api, on) => api.uiSetFocusModeEnabled(on) },
    { field: "commentingModeEnabled", key: "commentingMode", initial: false, set: (api, on) => api.uiSetCommentingModeEnabled(on) },
  ] },
  { key: "sceneSidebar", switches: [
    { field: "scrollSyncEnabled", key: "scrollSync", initial: true, set: (api, on) => api.uiSetScrollSyncEnabled(on) },
    { field: "showSceneNotes", key: "showSceneNotes", initial: true, set: (api, on) => api.uiSetShowSceneNotes(on) },
    { field: "showOutlinesInSidebar", key: "showOutlinesInSidebar", initial: true, set: (api, on) => api.uiSetShowOutlinesInSidebar(on) },
  ] },
  { key: "toolbar", switches: [
    { field: "lockScriptToolbar", key: "lockScriptToolbar", initial: true, set: (api, on) => api.uiSetLockScriptToolbar(on) },
  ] },
];

export const EDITOR_SWITCH_CARDS: EditorSwitchCard[] = CARDS.map((card) => ({
  key: card.key, switches: card.switches.map((option) => ({ ...option, offered: !NOT_BUILT.has(option.field) })),
}));

/** The cards and switches the tab shows. */
export const OFFERED_SWITCH_CARDS: EditorSwitchCard[] = EDITOR_SWITCH_CARDS
  .map((card) => ({ ...card, switches: card.switches.filter((option) => option.offered) }))
  .filter((card) => card.switches.length > 0);

/**
 * Font size first, then the switches in card order, each through its own setter so each change
 * is stored. One after the other, so the last write is the last value.
 */
export async function resetEditorSettings(api: Api): Promise<void> {
  await api.uiSetEditorFontSize(DEFAULT_FONT_SIZE);
  for (const card of EDITOR_SWITCH_CARDS) {
    for (const option of card.switches) await option.set(api, option.initial);
  }
}
