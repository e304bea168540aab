import { test } from "node:test";
import assert from "node:assert/strict";
import type { ScriptSummary, WorkspaceView } from "../bridge/api";
import { t } from "../i18n/catalogue";
import { DelayedWrite, type Timers } from "../workspace/layout/delayed_write";
import { narrowTitle } from "../workspace/layout/narrow_layout";
import { clampPercent, isNarrow, PANEL_BOUNDS, rightPanelShown, secondaryShown, WORKSPACE_VIEWS } from "../workspace/layout/view_rules";
import { favoriteCount, trashCount } from "../workspace/sidebar/main_sidebar";
import { documentLines, trashRows } from "../workspace/trash/trash_items";
import { scriptGroups } from "../workspace/tree/tree_nodes";

test("narrow below 768 px, wide from 768 px", () => {
  assert.equal(isNarrow(767), true);
  assert.equal(isNarrow(768), false);
  assert.equal(isNarrow(320), true);
});

test("the view table: the side panel and the right panel of each view", () => {
  const state = (view: WorkspaceView, over: Partial<{ showSceneSidebar: boolean; showHistoryPanel: boolean; scriptActive: boolean }> = {}) =>
    ({ view, showSceneSidebar: true, showHistoryPanel: true, scriptActive: true, ...over });
  const withSecondary = WORKSPACE_VIEWS.filter((v) => secondaryShown(state(v)));
  assert.deepEqual(withSecondary, ["script", "trash"]);
  assert.deepEqual(WORKSPACE_VIEWS.filter((v) => rightPanelShown(state(v))), ["script"]);
  // The script view follows the scene-sidebar switch and needs an open script; the trash ignores both.
  assert.equal(secondaryShown(state("script", { showSceneSidebar: false })), false);
  assert.equal(secondaryShown(state("script", { scriptActive: false })), false);
  assert.equal(secondaryShown(state("trash", { showSceneSidebar: false, scriptActive: false })), true);
  assert.equal(rightPanelShown(state("script", { showHistoryPanel: false })), false);
});

test("sidebar widths stay within their bounds", () => {
  const cases: [number, { min: number; max: number }, number][] = [
    [5, PANEL_BOUNDS.mainSidebar, 8], [21, PANEL_BOUNDS.mainSidebar, 20], [13, PANEL_BOUNDS.mainSidebar, 13],
    [30, PANEL_BOUNDS.secondarySidebar, 25], [Number.NaN, PANEL_BOUNDS.secondarySidebar, 8],
  ];
  for (const [value, bounds, expected] of cases) assert.equal(clampPercent(value, bounds), expected, `${value}`);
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
test("a script's groups: only those with records, scenes in document order, the others by name", () => {
  const entity = (id: string, name: string) => ({ id, name, description: null, color: "" });
  const summary = script("s", { sceneCount: 2, characterCount: 2 });
  const lists = {
    scenes: [
      { id: "s2", documentOrder: 2, number: 2, title: "Ext. yard", excerpt: null, characters: [] },
      { id: "s1", documentOrder: 1, number: 1, title: "Int. hall", excerpt: null, characters: [] },
    ],
    characters: [entity("c2", "zoe"), entity("c1", "Ann")],
    locations: [],
    props: [],
  };
  assert.deepEqual(scriptGroups(summary, lists, "en").map((g) => [g.group, g.view, g.count, g.entries.map((e) => e.label)]), [
    ["scenes", "scenes", 2, ["INT. HALL", "EXT. YARD"]],
    ["characters", "characters", 2, ["Ann", "Zoe"]],
  ]);
  // Before the lists are read, the groups and their counts come from the summary alone.
  assert.deepEqual(scriptGroups(summary, undefined, "en").map((g) => [g.group, g.count, g.entries.length]), [["scenes", 2, 0], ["characters", 2, 0]]);
  assert.deepEqual(scriptGroups(script("empty"), null, "en"), []);
});

test("badges and the trash list: counts, rows newest first, the unknown project's name", () => {
  assert.equal(favoriteCount([{ id: "p", name: "P", scripts: [script("a", { isFavorite: true }), script("b"), script("c", { isFavorite: true })] }]), 2);
  const projects = [{ id: "p", name: "Gone", isPrivate: true, deletedAt: 5, scripts: [{ id: "x", title: "X", projectId: "p", deletedAt: 5 }, { id: "y", title: "Y", projectId: "p", deletedAt: 0 }] }];
  const scripts = [{ id: "z", title: "Z", projectId: "q", projectName: "", deletedAt: 9 }];
  assert.equal(trashCount(projects, scripts), 3);
  assert.deepEqual(trashRows(projects, scripts, "Unknown Project").map((r) => [r.id, r.projectName, r.deletedAt]),
    [["z", "Unknown Project", 9], ["x", "Gone", 5], ["y", "Gone", 5]]);
});

test("the trash preview reads a stored document's blocks as lines", () => {
  const doc = { type: "doc", children: [{ type: "script-paragraph", children: [{ text: "INT. " }, { text: "HALL" }] }, { type: "script-paragraph", children: [{ text: "" }] }] };
  assert.deepEqual(documentLines(JSON.stringify(doc)), ["INT. HALL", ""]);
  assert.deepEqual(documentLines("not json\nat all"), ["not json", "at all"]);
  assert.deepEqual(documentLines(null), []);
});

test("the narrow header's title for each view", () => {
  assert.equal(narrowTitle("script", "Pilot", t), "Pilot");
  assert.equal(narrowTitle("script", null, t), t("pageTitles", "selectScript"));
  assert.equal(narrowTitle("trash", null, t), t("pageTitles", "trash"));
  assert.equal(narrowTitle("project", null, t), "Penlore");
});
