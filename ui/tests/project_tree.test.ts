import { test } from "node:test";
import assert from "node:assert/strict";
import type { ProjectSummary, ScriptSummary } from "../bridge/api";
import { dropTargets } from "../workspace/tree/drop_targets";
import { applyMove, canDropAt, projectKey, scriptKey, treeMove, type DropPosition } from "../workspace/tree/tree_drops";
import { treeRows } from "../workspace/tree/tree_rows";

const script = (id: string, over: Partial<ScriptSummary> = {}): ScriptSummary =>
  ({ id, title: id.toUpperCase(), isFavorite: false, sceneCount: 0, characterCount: 0, locationCount: 0, propCount: 0, ...over });
const projects: ProjectSummary[] = [
  { id: "p1", name: "One", scripts: [script("a", { sceneCount: 1, characterCount: 1 }), script("b"), script("c")] },
  { id: "p2", name: "Two", scripts: [script("d")] },
  { id: "p3", name: "Three", scripts: [] },
];
const lists = {
  a: {
    scenes: [{ id: "s1", documentOrder: 1, number: 1, title: "Int. hall", excerpt: null, characters: [] }],
    characters: [{ id: "c1", name: "ann", description: null, color: "" }], locations: [], props: [],
  },
};
const rowsOf = (expanded: string[], activeScriptId: string | null = null) =>
  treeRows({ projects, expanded: new Set(expanded), children: lists, activeScriptId, locale: "en", groupLabel: (g) => g });

test("the tree's rows: levels, places among siblings, open nodes, groups once read, the open script", () => {
  const rows = rowsOf(["project:p1", "script:a", "scenes:a", "project:p3"], "b");
  assert.deepEqual(rows.map((r) => [r.key, r.level, r.parentKey, `${r.posinset}/${r.setsize}`, r.expandable, r.expanded, r.label, r.badge]), [
    ["project:p1", 1, null, "1/3", true, true, "One", 0],
    ["script:a", 2, "project:p1", "1/3", true, true, "A", 0],
    ["scenes:a", 3, "script:a", "1/2", true, true, "scenes", 1],
    ["scenes-entry:s1", 4, "scenes:a", "1/1", false, false, "INT. HALL", 0],
    ["characters:a", 3, "script:a", "2/2", true, false, "characters", 1],
    ["script:b", 2, "project:p1", "2/3", false, false, "B", 0],
    ["script:c", 2, "project:p1", "3/3", false, false, "C", 0],
    ["project:p2", 1, null, "2/3", true, false, "Two", 0],
    // An empty project cannot open, whatever the store says.
    ["project:p3", 1, null, "3/3", false, false, "Three", 0],
  ]);
  assert.deepEqual(rows.filter((r) => r.active).map((r) => r.key), ["script:b"]);
  assert.deepEqual(rows.filter((r) => r.draggable).map((r) => r.key), ["project:p1", "script:a", "script:b", "script:c", "project:p2", "project:p3"]);
  // An open script whose lists are not read yet shows no groups.
  const unread = treeRows({ projects, expanded: new Set(["project:p1", "script:a"]), children: {}, activeScriptId: null, locale: "en", groupLabel: (g) => g });
  assert.deepEqual(unread.slice(0, 3).map((r) => r.key), ["project:p1", "script:a", "script:b"]);
});

const texts = {
  before: (i: string) => `before ${i}`, between: (a: string, b: string) => `between ${a} and ${b}`,
  after: (i: string) => `after ${i}`, on: (i: string) => `on ${i}`,
};
const keyboardTargets = (expanded: string[], dragged: string) =>
  dropTargets(rowsOf(expanded), (target, position: DropPosition) => canDropAt(projects, dragged, target, position, true), texts);

test("keyboard drop places: in screen order, only where a drop moves something", () => {
  // Script c of an open project: the gaps before a and between a and b, and the other projects.
  assert.deepEqual(keyboardTargets(["project:p1", "script:a", "scenes:a"], scriptKey("c")).map((t) => [t.label, t.key, t.position, t.at]), [
    ["before A", "script:a", "before", 1],
    ["between A and B", "script:b", "before", 5],
    ["on Two", "project:p2", "on", 7.5],
    ["on Three", "project:p3", "on", 8.5],
  ]);
  // Script a: the gap after the last script lies below that script's rows, before project Two.
  assert.deepEqual(keyboardTargets(["project:p1"], scriptKey("a")).map((t) => [t.label, t.at]), [
    ["between B and C", 3], ["after C", 4], ["on Two", 4.5], ["on Three", 5.5],
  ]);
  // A project, with the first one open: the gap after the last project is at the very end.
  assert.deepEqual(keyboardTargets(["project:p1"], projectKey("p1")).map((t) => [t.label, t.at]), [
    ["between Two and Three", 5], ["after Three", 6],
  ]);
});

test("a drop shown at once: the projects as the core will make them", () => {
  const order = (list: ProjectSummary[]) => list.map((p) => `${p.id}:${p.scripts.map((s) => s.id).join("")}`);
  const cases: [string, string, string, DropPosition, string[]][] = [
    ["script to the top", scriptKey("c"), scriptKey("a"), "before", ["p1:cab", "p2:d", "p3:"]],
    ["script to the bottom", scriptKey("a"), scriptKey("c"), "after", ["p1:bca", "p2:d", "p3:"]],
    ["script to another project", scriptKey("b"), projectKey("p3"), "on", ["p1:ac", "p2:d", "p3:b"]],
    ["project to the top", projectKey("p3"), projectKey("p1"), "on", ["p3:", "p1:abc", "p2:d"]],
    ["project to the end", projectKey("p1"), projectKey("p3"), "after", ["p2:d", "p3:", "p1:abc"]],
  ];
  for (const [name, dragged, target, position, expected] of cases) {
    const move = treeMove(projects, dragged, target, position);
    assert.ok(move, name);
    assert.deepEqual(order(applyMove(projects, move)), expected, name);
  }
  // Projects the move does not touch stay the same objects (their rows are not drawn again).
  const moved = applyMove(projects, treeMove(projects, scriptKey("c"), scriptKey("a"), "before")!);
  assert.equal(moved[1], projects[1]);
  assert.equal(moved[2], projects[2]);
});
