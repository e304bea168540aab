import { test } from "node:test";
import assert from "node:assert/strict";
import { HeightMap } from "../editor/height_map";

// A seeded generator so a failure can be replayed.
function rng(seed: number) {
  return () => {
    seed = (seed * 1103515245 + 12345) & 0x7fffffff;
    return seed / 0x7fffffff;
  };
}

test("offsets, lookups and updates agree with plain sums", () => {
  for (const n of [0, 1, 2, 7, 64, 3001]) {
    const random = rng(n + 1);
    const heights = Array.from({ length: n }, () => (random() < 0.1 ? 0 : Math.round(random() * 80)));
    const map = new HeightMap();
    map.reset(heights);
    for (let round = 0; round < 200 && n > 0; round++) {
      const i = Math.floor(random() * n);
      heights[i] = Math.round(random() * 120);
      map.set(i, heights[i]);
      const at = Math.floor(random() * (n + 1));
      const expected = heights.slice(0, at).reduce((a, b) => a + b, 0);
      assert.equal(map.offsetOf(at), expected, `offsetOf(${at}) of ${n}`);
      const total = heights.reduce((a, b) => a + b, 0);
      const y = random() * total;
      const index = map.indexAt(y);
      // The block at y starts at or before y and ends after it (zero-height blocks never cover y).
      assert.ok(map.offsetOf(index) <= y, `start of ${index} <= ${y}`);
      if (index < n - 1) assert.ok(map.offsetOf(index + 1) > y, `end of ${index} > ${y}`);
    }
    assert.equal(map.total(), heights.reduce((a, b) => a + b, 0));
  }
});

test("lookups outside the document clamp to its ends", () => {
  const map = new HeightMap();
  map.reset([10, 20, 30]);
  assert.equal(map.indexAt(-5), 0);
  assert.equal(map.indexAt(1e9), 2);
  assert.equal(map.between(1, 3), 50);
  assert.equal(map.between(2, 1), 0);
  map.set(7, 100); // out of range: ignored
  assert.equal(map.total(), 60);
});

test("extra space above a block counts in offsets and lookups, apart from the block's own height", () => {
  const map = new HeightMap();
  map.reset([10, 20, 30, 40], undefined, [0, 0, 88, 0]);
  assert.deepEqual([0, 1, 2, 3, 4].map((i) => map.offsetOf(i)), [0, 10, 30, 148, 188]);
  assert.equal(map.height(2), 30);
  // The gap above block 2 belongs to it: a point in the gap finds block 2.
  assert.equal(map.indexAt(40), 2);
  map.set(2, 35);
  map.setExtra(1, 88);
  map.setExtra(2, 0);
  assert.deepEqual([map.offsetOf(2), map.offsetOf(3), map.total()], [118, 153, 193]);
  assert.equal(map.extra(1), 88);
});
