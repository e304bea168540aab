// Where the blocks a patch inserts or moves go in the page's copy of the document order.

import type { BlockKey } from "./protocol";

/**
 * The document order once each placed block stands right after the block it names (null: at the
 * start); blocks placed after one another form chains. A block after a key that is not there
 * goes to the end.
 */
export function orderWithPlaced(kept: BlockKey[], placed: Map<BlockKey | null, BlockKey[]>): BlockKey[] {
  const out: BlockKey[] = [];
  const emitted = new Set<BlockKey>();
  const emit = (start: BlockKey) => {
    const stack = [start];
    while (stack.length > 0) {
      const key = stack.pop()!;
      if (emitted.has(key)) continue;
      emitted.add(key);
      out.push(key);
      const next = placed.get(key);
      if (next) for (let i = next.length - 1; i >= 0; i--) stack.push(next[i]);
    }
  };
  for (const key of placed.get(null) ?? []) emit(key);
  for (const key of kept) emit(key);
  for (const list of placed.values()) for (const key of list) if (!emitted.has(key)) emit(key);
  return out;
}
