import { test } from "node:test";
import assert from "node:assert/strict";
import { orderWithPlaced } from "../editor/document_order";

/** The reference: each placed block spliced in after its predecessor, one at a time. */
function oneByOne(keys: number[], upserts: { key: number; after: number | null }[]): number[] {
  const out = [...keys];
  for (const { key, after } of upserts) {
    const at = out.indexOf(key);
    if (at >= 0) out.splice(at, 1);
    const index = after === null ? 0 : out.indexOf(after) + 1;
    out.splice(after !== null && index === 0 ? out.length : index, 0, key);
  }
  return out;
}

function place(keys: number[], upserts: { key: number; after: number | null }[]): number[] {
  const placed = new Map<number | null, number[]>();
  for (const u of upserts) placed.set(u.after, [...(placed.get(u.after) ?? []), u.key]);
  const moved = new Set(upserts.map((u) => u.key));
  return orderWithPlaced(keys.filter((k) => !moved.has(k)), placed);
}

test("placed blocks land where splicing them one at a time puts them", () => {
  const cases: { name: string; keys: number[]; upserts: { key: number; after: number | null }[] }[] = [
    { name: "a chain pasted in the middle", keys: [1, 2, 3], upserts: [{ key: 10, after: 2 }, { key: 11, after: 10 }, { key: 12, after: 11 }] },
    { name: "at the start", keys: [1, 2], upserts: [{ key: 9, after: null }, { key: 8, after: 9 }] },
    { name: "an existing block moved up", keys: [1, 2, 3, 4], upserts: [{ key: 4, after: 1 }] },
    { name: "after a block that is not there", keys: [1], upserts: [{ key: 5, after: 77 }] },
  ];
  for (const c of cases) assert.deepEqual(place(c.keys, c.upserts), oneByOne(c.keys, c.upserts), c.name);
});

test("thirty thousand pasted blocks are placed in one pass", () => {
  const keys = Array.from({ length: 300 }, (_, i) => i);
  const upserts = Array.from({ length: 30000 }, (_, i) => ({ key: 1000 + i, after: i === 0 ? 150 : 999 + i }));
  const order = place(keys, upserts);
  assert.equal(order.length, 30300);
  assert.equal(order[151], 1000);
  assert.equal(order[30150], 30999);
  assert.equal(order[30151], 151);
});
