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
