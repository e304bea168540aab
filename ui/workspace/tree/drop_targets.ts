// The places a keyboard drag offers, in the order they are on screen: the gaps between rows of
// one parent ("Insert before / between / after") and rows to drop onto ("Drop on"), each only
// where the drop would do something.

import type { DropPosition, NodeKey } from "./tree_drops";

export interface DropTarget {
  key: NodeKey;
  position: DropPosition;
  label: string;
  /** Where it is drawn, in rows from the top: a gap at its boundary, a row over its row. */
  at: number;
}

export interface DropTargetTexts {
  before: (item: string) => string;
  between: (before: string, after: string) => string;
  after: (item: string) => string;
  on: (item: string) => string;
}

interface RowLike {
  key: NodeKey;
  label: string;
  parentKey: NodeKey | null;
}

/**
 * `allowed(target, position)` says whether dropping there moves anything. A gap is offered once:
 * as "before" the row below it, or "after" the last row of its parent.
 */
export function dropTargets(rows: readonly RowLike[], allowed: (target: NodeKey, position: DropPosition) => boolean, texts: DropTargetTexts): DropTarget[] {
  const targets: DropTarget[] = [];
  // The end of each row's subtree: where the gap after a last child is.
  const subtreeEnd = new Map<NodeKey, number>();
  const openAt: NodeKey[] = [];
  rows.forEach((row, i) => {
    while (openAt.length && openAt[openAt.length - 1] !== row.parentKey) subtreeEnd.set(openAt.pop()!, i);
    openAt.push(row.key);
  });
  for (const key of openAt) subtreeEnd.set(key, rows.length);

  const byParent = new Map<NodeKey | null, RowLike[]>();
  const places = rows.map((row) => {
    const siblings = byParent.get(row.parentKey) ?? [];
    byParent.set(row.parentKey, siblings);
    return siblings.push(row) - 1;
  });

  rows.forEach((row, i) => {
    const siblings = byParent.get(row.parentKey)!;
    const place = places[i];
    const previous = place > 0 ? siblings[place - 1] : null;
    const next = place + 1 < siblings.length ? siblings[place + 1] : null;
    if (allowed(row.key, "before") || (previous && allowed(previous.key, "after"))) {
      const position = allowed(row.key, "before") ? "before" : "after";
      targets.push({ key: position === "before" ? row.key : previous!.key, position, at: i,
        label: previous ? texts.between(previous.label, row.label) : texts.before(row.label) });
    }
    if (allowed(row.key, "on")) targets.push({ key: row.key, position: "on", at: i + 0.5, label: texts.on(row.label) });
    if (!next && allowed(row.key, "after")) targets.push({ key: row.key, position: "after", at: subtreeEnd.get(row.key) ?? i + 1, label: texts.after(row.label) });
  });
  return targets.sort((a, b) => a.at - b.at);
}
