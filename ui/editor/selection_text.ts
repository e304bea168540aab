// The plain text of a selection, built from the page's copy of the whole document (the DOM holds
// only the blocks near the viewport, so a selection across many pages is not all there).

import { blockText, isRangeSelection, type BlockKey, type Selection, type StoredBlock } from "./protocol";

export interface DocumentModel {
  indexOf(key: BlockKey): number;
  keyAt(index: number): BlockKey | undefined;
  block(key: BlockKey): StoredBlock | undefined;
}

/** Blocks are joined by line breaks; a page break adds nothing of its own. */
export function selectionText(doc: DocumentModel, selection: Selection): string {
  if (!isRangeSelection(selection)) return "";
  let from = selection.anchor;
  let to = selection.focus;
  const a = doc.indexOf(from.key);
  const b = doc.indexOf(to.key);
  if (a < 0 || b < 0) return "";
  if (b < a || (a === b && to.offset < from.offset)) [from, to] = [to, from];
  const first = Math.min(a, b);
  const last = Math.max(a, b);
  const lines: string[] = [];
  for (let i = first; i <= last; i++) {
    const key = doc.keyAt(i);
    const block = key === undefined ? undefined : doc.block(key);
    if (!block || block.type === "page-break") continue;
    const text = blockText(block);
    lines.push(text.slice(i === first ? from.offset : 0, i === last ? to.offset : text.length));
  }
  return lines.join("\n");
}
