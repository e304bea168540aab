import { test } from "node:test";
import assert from "node:assert/strict";
import type { ProjectSummary, ScriptSummary } from "../bridge/api";
import { t } from "../i18n/catalogue";
import { DelayedWrite, type Timers } from "../workspace/layout/delayed_write";
import { narrowTitle } from "../workspace/layout/narrow_layout";
import { isNarrow, rightPanelShown, secondaryShown, viewRow, type ViewRow } from "../workspace/layout/view_rules";
import { scriptsInOrder } from "../workspace/selectors";
import { neighbourOf } from "../workspace/trash/trash_focus";
import { scriptGroups } from "../workspace/tree/tree_nodes";

test("narrow below 768 px, wide from 768 px", () => {
  assert.equal(isNarrow(767), true);
  assert.equal(isNarrow(768), false);
  assert.equal(isNarrow(320), true);
});

test("which side panel and right panel a row of the core's view table shows", () => {
  // Rows as app.definitions sends them for the script view, the trash and a plain view.
  const script: ViewRow = { id: "script", secondary: "sceneSidebar", right: "history", secondaryByDefault: true, followsSceneSidebarSwitch: true };
  const trash: ViewRow = { id: "trash", secondary: "trashList", right: null, secondaryByDefault: true, followsSceneSidebarSwitch: false };
  const plain: ViewRow = { id: "settings", secondary: null, right: null, secondaryByDefault: false, followsSceneSidebarSwitch: false };
  const state = (row: ViewRow | undefined, over: Partial<{ showSceneSidebar: boolean; showHistoryPanel: boolean; scriptActive: boolean }> = {}) =>
    ({ row, showSceneSidebar: true, showHistoryPanel: true, scriptActive: true, ...over });
  assert.deepEqual([script, trash, plain, undefined].map((row) => secondaryShown(state(row))), [true, true, false, false]);
  assert.deepEqual([script, trash, plain, undefined].map((row) => rightPanelShown(state(row))), [true, false, false, false]);
  // The scene sidebar follows its switch and needs an open script; the trash list ignores both.
  assert.equal(secondaryShown(state(script, { showSceneSidebar: false })), false);
  assert.equal(secondaryShown(state(script, { scriptActive: false })), false);
  assert.equal(secondaryShown(state(trash, { showSceneSidebar: false, scriptActive: false })), true);
  assert.equal(rightPanelShown(state(script, { showHistoryPanel: false })), false);
  assert.equal(viewRow([script, trash], "trash"), trash);
  assert.equal(viewRow(undefined, "trash"), undefined);
});

test("a width is written once, 300 ms after the last change of a drag", () => {
  let now = 0;
  let timers: { at: number; run: () => void; id: number }[] = [];
  let next = 0;
  const clock: Timers = {
    set: (run, ms) => { timers.push({ at: now + ms, run, id: ++next }); return next; },
    clear: (id) => { timers = timers.filter((timer) => timer.id !== id); },
  };
  const advance = (ms: number) => {
    now += ms;
    for (const timer of timers.filter((x) => x.at <= now)) { timers = timers.filter((x) => x !== timer); timer.run(); }
  };
  const written: number[] = [];
  const write = new DelayedWrite<number>((v) => written.push(v), 300, clock);
  write.change(14);
  advance(200);
  write.change(16);
  advance(299);
  assert.deepEqual(written, []);
  advance(1);
  assert.deepEqual(written, [16]);
  write.change(18);
  write.cancel();
  advance(1000);
  assert.deepEqual(written, [16]);
});

const script = (id: string, over: Partial<ScriptSummary> = {}): ScriptSummary =>
  ({ id, title: id, isFavorite: false, sceneCount: 0, characterCount: 0, locationCount: 0, propCount: 0, ...over });
test("a script's groups: only those with records, their entries in the core's order, scenes in capitals and names capitalised", () => {
  const entity = (id: string, name: string) => ({ id, name, description: null, color: "" });
  const summary = script("s", { sceneCount: 2, characterCount: 2 });
  const lists = {
    scenes: [
      { id: "s1", documentOrder: 1, number: 1, title: "Int. hall", excerpt: null, characters: [] },
      { id: "s2", documentOrder: 2, number: 2, title: "Ext. yard", excerpt: null, characters: [] },
    ],
    characters: [entity("c1", "Ann"), entity("c2", "zoe")],
    locations: [],
    props: [],
  };
  assert.deepEqual(scriptGroups(summary, lists).map((g) => [g.group, g.view, g.count, g.entries.map((e) => e.label)]), [
    ["scenes", "scenes", 2, ["INT. HALL", "EXT. YARD"]],
    ["characters", "characters", 2, ["Ann", "Zoe"]],
  ]);
  // Before the lists are read, the groups and their counts come from the summary alone.
  assert.deepEqual(scriptGroups(summary, undefined).map((g) => [g.group, g.count, g.entries.length]), [["scenes", 2, 0], ["characters", 2, 0]]);
  assert.deepEqual(scriptGroups(script("empty"), null), []);
});

test("after a trash row goes, the focus moves to the next row, else the one before, else nowhere in the list", () => {
  assert.equal(neighbourOf(["a", "b", "c"], "b"), "c");
  assert.equal(neighbourOf(["a", "b", "c"], "c"), "b");
  assert.equal(neighbourOf(["a"], "a"), null);
  assert.equal(neighbourOf(["a", "b"], "gone"), null);
});

const tree: ProjectSummary[] = [
  { id: "p1", name: "One", scripts: [script("a"), script("b"), script("c")] },
];

test("a project view shows its scripts in the core's order, skipping ids the tree no longer holds", () => {
  assert.deepEqual(scriptsInOrder(tree[0], ["c", "gone", "a"]).map((s) => s.id), ["c", "a"]);
  assert.deepEqual(scriptsInOrder(null, ["a"]), []);
});

test("the narrow header's title for each view", () => {
  assert.equal(narrowTitle("script", "Pilot", t), "Pilot");
  assert.equal(narrowTitle("script", null, t), t("pageTitles", "selectScript"));
  assert.equal(narrowTitle("trash", null, t), t("pageTitles", "trash"));
  assert.equal(narrowTitle("project", null, t), "Penlore");
});
