import { test } from "node:test";
import assert from "node:assert/strict";
import { SETTINGS_PAGES } from "../workspace/settings/settings_pages";
import { offeredTabs, shownTab, type SettingsTabId } from "../workspace/settings/settings_tabs";

test("only tabs with a page are offered, always in tab order", () => {
  assert.deepEqual(offeredTabs(SETTINGS_PAGES).map((tab) => tab.id), ["editor"]);
  // Registered out of order, with a gap: the fixed order wins and the missing tab is absent.
  const pages: Partial<Record<SettingsTabId, string>> = { profile: "P", editor: "E", shortcuts: "S" };
  assert.deepEqual(offeredTabs(pages), [{ id: "editor", page: "E" }, { id: "shortcuts", page: "S" }, { id: "profile", page: "P" }]);
  assert.deepEqual(offeredTabs({}), []);
});

test("the stored tab is shown when offered, else the first offered tab", () => {
  const offered: SettingsTabId[] = ["editor", "shortcuts"];
  const cases: [unknown, SettingsTabId][] = [
    ["shortcuts", "shortcuts"],
    ["editor", "editor"],
    // Selected elsewhere (the account menu's Profile) before its page exists.
    ["profile", "editor"],
    ["nonsense", "editor"],
    [undefined, "editor"],
    [null, "editor"],
  ];
  for (const [stored, expected] of cases) assert.equal(shownTab(offered, stored), expected, String(stored));
  assert.equal(shownTab(["backup", "profile"], "editor"), "backup");
  assert.equal(shownTab([], "editor"), null);
});

test("the editor tab offers the switches of what exists; Reset to Defaults sets all nine, font size first", async () => {
  const { OFFERED_SWITCH_CARDS, resetEditorSettings } = await import("../workspace/settings/editor_options");
  assert.deepEqual(OFFERED_SWITCH_CARDS.map((card) => [card.key, card.switches.map((option) => option.field)]), [
    ["displayOptions", ["outlineVisible"]],
    ["editorModes", ["focusModeEnabled"]],
    ["toolbar", ["lockScriptToolbar"]],
  ]);
  const calls: string[] = [];
  const recorder = new Proxy({}, { get: (_target, name) => async (value: unknown) => { calls.push(`${String(name)}=${String(value)}`); return null; } });
  await resetEditorSettings(recorder as never);
  assert.deepEqual(calls, [
    "uiSetEditorFontSize=16", "uiSetPaginationEnabled=false", "uiSetOutlineVisible=true", "uiSetFocusModeEnabled=false",
    "uiSetCommentingModeEnabled=false", "uiSetScrollSyncEnabled=true", "uiSetShowSceneNotes=true", "uiSetShowOutlinesInSidebar=true",
    "uiSetLockScriptToolbar=true",
  ]);
});
