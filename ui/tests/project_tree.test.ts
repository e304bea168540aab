import { test } from "node:test";
import assert from "node:assert/strict";
import type { ProjectSummary, ScriptSummary } from "../bridge/api";
import { placeDropTargets } from "../workspace/tree/drop_targets";
import { projectKey, scriptKey, type DropPlace } from "../workspace/tree/tree_keys";
import { placesAfterRemoval, treeRows } from "../workspace/tree/tree_rows";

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
  treeRows({ projects, expanded: new Set(expanded), children: lists, activeScriptId, groupLabel: (g) => g });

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
  const unread = treeRows({ projects, expanded: new Set(["project:p1", "script:a"]), children: {}, activeScriptId: null, groupLabel: (g) => g });
  assert.deepEqual(unread.slice(0, 3).map((r) => r.key), ["project:p1", "script:a", "script:b"]);
});

const texts = {
  before: (i: string) => `before ${i}`, between: (a: string, b: string) => `between ${a} and ${b}`,
  after: (i: string) => `after ${i}`, on: (i: string) => `on ${i}`,
};
const place = (target: string, position: DropPlace["position"]): DropPlace => ({ target, position });

// The places themselves are the core's (its drop rule's tests cover which there are); here, how
// the tree draws and names them among the rows it shows.
test("drop places drawn among the rows: gaps at row boundaries, drop-ons over their rows, names from the neighbours", () => {
  const rows = rowsOf(["project:p1", "script:a", "scenes:a"]);
  const placed = placeDropTargets(rows, [
    place(scriptKey("a"), "before"), place(scriptKey("b"), "before"), place(scriptKey("c"), "after"),
    place(projectKey("p2"), "on"), place(projectKey("p3"), "on"),
  ], texts);
  assert.deepEqual(placed.map((t) => [t.label, t.key, t.position, t.at]), [
    ["before A", "script:a", "before", 1],
    // Between the script A, whose open rows lie in between, and B.
    ["between A and B", "script:b", "before", 5],
    ["after C", "script:c", "after", 7],
    ["on Two", "project:p2", "on", 7.5],
    ["on Three", "project:p3", "on", 8.5],
  ]);
  // The gap after the last project lies below every row; places at rows not shown are left out.
  const projectsOnly = placeDropTargets(rowsOf(["project:p1"]), [
    place(projectKey("p2"), "before"), place(projectKey("p3"), "after"), place(scriptKey("d"), "on"),
  ], texts);
  assert.deepEqual(projectsOnly.map((t) => [t.label, t.at]), [["between One and Two", 4], ["after Three", 6]]);
});

test("a deleted row's focus goes to the next row that is not its child, else the nearest before it", () => {
  const rows = rowsOf(["project:p1", "script:a", "scenes:a", "project:p2"]);
  const first = (key: string) => placesAfterRemoval(rows, key)[0] ?? null;
  const cases: [string, string | null][] = [
    ["script:a", "script:b"], // its groups and scenes leave with it
    ["script:b", "script:c"],
    ["script:c", "project:p2"],
    ["project:p1", "project:p2"], // with every row under it
    ["script:d", "project:p3"],
    ["project:p3", "script:d"], // the last row: the one before it
    ["project:gone", null],
  ];
  for (const [deleted, focused] of cases) assert.equal(first(deleted), focused, deleted);
  assert.deepEqual(placesAfterRemoval(rowsOf([]), "project:p3"), ["project:p2", "project:p1"]);
});
