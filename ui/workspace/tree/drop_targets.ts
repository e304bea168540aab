// The drop places the core offers a keyboard drag, placed on the rows shown and named: a gap
// before a row ("Insert before / between"), after the last row of its parent ("Insert after"),
// or a row to drop onto ("Drop on"). Places at rows that are not shown are left out.

import type { DropPlace, DropPosition, NodeKey } from "./tree_keys";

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

export function placeDropTargets(rows: readonly RowLike[], places: readonly DropPlace[], texts: DropTargetTexts): DropTarget[] {
  const indexOf = new Map(rows.map((row, i) => [row.key, i]));
  /** The row before `i` with the same parent, if any. */
  const previousSibling = (i: number) => {
    for (let j = i - 1; j >= 0; j--) {
      if (rows[j].parentKey === rows[i].parentKey) return rows[j];
      if (rows[j].key === rows[i].parentKey) return null;
    }
    return null;
  };
  /** The index just past the row's own rows (its open children, their children...). */
  const subtreeEnd = (i: number) => {
    const inside = new Set([rows[i].key]);
    let end = i + 1;
    while (end < rows.length && rows[end].parentKey !== null && inside.has(rows[end].parentKey!)) inside.add(rows[end++].key);
    return end;
  };
  const targets: DropTarget[] = [];
  for (const { target, position } of places) {
    const i = indexOf.get(target);
    if (i === undefined) continue;
    const row = rows[i];
    if (position === "on") targets.push({ key: target, position, at: i + 0.5, label: texts.on(row.label) });
    else if (position === "after") targets.push({ key: target, position, at: subtreeEnd(i), label: texts.after(row.label) });
    else {
      const previous = previousSibling(i);
      targets.push({ key: target, position, at: i, label: previous ? texts.between(previous.label, row.label) : texts.before(row.label) });
    }
  }
  return targets;
}
