import { test } from "node:test";
import assert from "node:assert/strict";
import { StoreMirror, sharedValue } from "../workspace/store_mirror";

test("a new value keeps the old one's equal parts; items with an id are matched by it", () => {
  const a = { id: "a", scripts: [{ id: "s1", title: "One" }] };
  const b = { id: "b", scripts: [{ id: "s2", title: "Two" }] };
  const before = [a, b];
  const same = sharedValue(before, JSON.parse(JSON.stringify(before)));
  assert.equal(same, before);

  // Reordered: the same items, a new list.
  const reordered = sharedValue(before, JSON.parse(JSON.stringify([b, a]))) as unknown[];
  assert.notEqual(reordered, before);
  assert.equal(reordered[0], b);
  assert.equal(reordered[1], a);

  // One script renamed: its project and the list are new, the other project is kept.
  const renamed = sharedValue(before, [{ id: "a", scripts: [{ id: "s1", title: "Uno" }] }, JSON.parse(JSON.stringify(b))]) as typeof before;
  assert.notEqual(renamed[0], a);
  assert.deepEqual(renamed[0], { id: "a", scripts: [{ id: "s1", title: "Uno" }] });
  assert.equal(renamed[1], b);
  assert.deepEqual(a, { id: "a", scripts: [{ id: "s1", title: "One" }] }, "what was handed out is unchanged");

  // A key dropped, a key added, scalars and null.
  assert.deepEqual(sharedValue({ x: 1, y: 2 }, { x: 1 }), { x: 1 });
  assert.deepEqual(sharedValue({ x: 1 }, { x: 1, y: null }), { x: 1, y: null });
  assert.deepEqual(sharedValue([1, 2], [1, 2, 3]), [1, 2, 3]);
  assert.equal(sharedValue({ x: 1 }, null), null);
});

test("a field whose value did not change notifies nobody", () => {
  const mirror = new StoreMirror();
  const seen: unknown[] = [];
  mirror.subscribe("ProjectsStore", "privateProjects", (value) => seen.push(value));
  mirror.apply("ProjectsStore", { privateProjects: [{ id: "p", name: "P" }] });
  const first = mirror.get("ProjectsStore", "privateProjects");
  mirror.apply("ProjectsStore", { privateProjects: [{ id: "p", name: "P" }] });
  assert.equal(seen.length, 1);
  assert.equal(mirror.get("ProjectsStore", "privateProjects"), first);
  mirror.apply("ProjectsStore", { privateProjects: [{ id: "p", name: "Q" }] });
  assert.equal(seen.length, 2);
  // A first value of null or undefined is news too.
  const nulls: unknown[] = [];
  mirror.subscribe("ProjectsStore", "activeItemId", (value) => nulls.push(value));
  mirror.apply("ProjectsStore", { activeItemId: null });
  assert.deepEqual(nulls, [null]);
});
