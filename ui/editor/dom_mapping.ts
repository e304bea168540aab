// The one place where DOM positions and document points are translated. Both directions answer
// null instead of throwing when a position is not inside a rendered block.

import type { BlockKey, Point } from "./protocol";

export function blockElementOf(node: Node | null, root: HTMLElement): HTMLElement | null {
  let current: Node | null = node;
  while (current && current !== root) {
    if (current instanceof HTMLElement && current.dataset.key !== undefined && current.parentNode === root) return current;
    current = current.parentNode;
  }
  return null;
}

export function keyOf(el: HTMLElement): BlockKey {
  return Number(el.dataset.key);
}

function nodeLength(node: Node): number {
  if (node instanceof HTMLBRElement) return node.classList.contains("pl-filler") ? 0 : 1;
  return (node.textContent ?? "").length;
}

/** Text offset of a DOM position inside a block element. */
export function offsetInBlock(blockEl: HTMLElement, node: Node, offset: number): number {
  if (node === blockEl) {
    let sum = 0;
    const children = blockEl.childNodes;
    for (let i = 0; i < offset && i < children.length; i++) sum += nodeLength(children[i]);
    return sum;
  }
  // Find the run (direct child of the block) that holds the node.
  let run: Node = node;
  while (run.parentNode && run.parentNode !== blockEl) run = run.parentNode;
  if (run.parentNode !== blockEl) return 0;
  let sum = 0;
  for (const child of Array.from(blockEl.childNodes)) {
    if (child === run) break;
    sum += nodeLength(child);
  }
  if (node.nodeType === Node.TEXT_NODE) return sum + Math.min(offset, (node.textContent ?? "").length);
  if (node instanceof HTMLBRElement) return sum + (offset > 0 ? nodeLength(node) : 0);
  // An element inside a run: count the text of its children before `offset`.
  let inner = 0;
  const children = node.childNodes;
  for (let i = 0; i < offset && i < children.length; i++) inner += (children[i].textContent ?? "").length;
  return sum + inner;
}

export function pointFromDom(root: HTMLElement, node: Node | null, offset: number): Point | null {
  if (!node) return null;
  if (node === root) {
    // Between blocks: take the start of the block after the position, else the end of the one before.
    const after = root.childNodes[offset];
    if (after instanceof HTMLElement && after.dataset.key !== undefined) return { key: keyOf(after), offset: 0 };
    const before = root.childNodes[offset - 1];
    if (before instanceof HTMLElement && before.dataset.key !== undefined) {
      return { key: keyOf(before), offset: offsetInBlock(before, before, before.childNodes.length) };
    }
    return null;
  }
  const blockEl = blockElementOf(node, root);
  if (!blockEl) return null;
  return { key: keyOf(blockEl), offset: offsetInBlock(blockEl, node, offset) };
}

/** DOM position for a text offset in a block element; a boundary between runs lands at the end
 * of the earlier text run, as browsers place a caret. */
export function domFromOffset(blockEl: HTMLElement, offset: number): { node: Node; offset: number } {
  let remaining = Math.max(0, offset);
  const children = Array.from(blockEl.childNodes);
  for (let i = 0; i < children.length; i++) {
    const child = children[i];
    if (child instanceof HTMLBRElement) {
      if (child.classList.contains("pl-filler")) return { node: blockEl, offset: i };
      if (remaining === 0) return { node: blockEl, offset: i };
      remaining -= 1;
      continue;
    }
    const text = child.firstChild && child.firstChild.nodeType === Node.TEXT_NODE ? child.firstChild : null;
    const len = (child.textContent ?? "").length;
    if (remaining <= len && text && !(child as HTMLElement).classList?.contains("pl-tab")) {
      // Prefer the start of the next text run over the end of this one only when this one is empty.
      if (len > 0 || i === children.length - 1) return { node: text, offset: remaining };
    }
    if (remaining <= len && (child as HTMLElement).classList?.contains("pl-tab")) {
      if (remaining === 0) return { node: blockEl, offset: i };
      if (remaining === len) return { node: blockEl, offset: i + 1 };
    }
    remaining -= len;
  }
  return { node: blockEl, offset: children.filter((c) => !(c instanceof HTMLBRElement && c.classList.contains("pl-filler"))).length };
}
