// Which operation a key press in the editor becomes, decided from the press and what the page
// knows: a pure function, so the whole table is tested without a browser. Presses it passes on
// reach the browser, whose beforeinput events become operations (editor_controller.ts).
// Editor shortcuts are matched before this (shortcuts.ts); what the core decides (where an arrow
// next to a page break goes, what Tab does) is asked of the core with a "key" operation.

import { isNodeSelection, isRangeSelection, type BlockKey, type EditorOp, type Point, type Selection } from "./protocol";

export interface KeyPressInput {
  key: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  isComposing?: boolean;
  keyCode?: number;
}

export interface KeyRoutingState {
  selection: Selection;
  menuOpen: boolean;
  blockCount: number;
  keyAt(index: number): BlockKey | undefined;
  indexOf(key: BlockKey): number;
  blockType(key: BlockKey): string | undefined;
  textLength(key: BlockKey): number;
  /** Whether the caret is on the first (back) or last line of its block; asked only when it matters. */
  onEdgeLine(back: boolean): boolean;
}

export type KeyRoute =
  | { kind: "pass" }
  /** The default is prevented; the ops go to the core in order; `select` is shown at once. */
  | { kind: "ops"; ops: EditorOp[]; select?: { anchor: Point; focus: Point }; scrollToIndex?: number };

const PASS: KeyRoute = { kind: "pass" };
const ARROWS = ["ArrowUp", "ArrowLeft", "ArrowDown", "ArrowRight"];

export function routeKey(press: KeyPressInput, state: KeyRoutingState): KeyRoute {
  if (press.isComposing || press.keyCode === 229) return PASS;
  const mods = { shift: press.shiftKey, ctrl: press.ctrlKey, alt: press.altKey, meta: press.metaKey };
  const primary = press.ctrlKey || press.metaKey;
  const key = (name: string): EditorOp => ({ op: "key", key: name, ...mods });
  const sel = state.selection;

  if (press.key === "Tab") return { kind: "ops", ops: [key("Tab")] };
  if (state.menuOpen && !primary && !press.altKey && ["ArrowUp", "ArrowDown", "Enter", "Escape"].includes(press.key))
    return { kind: "ops", ops: [key(press.key)] };

  if (primary && !press.altKey) {
    if ((press.key === "Home" || press.key === "End") && state.blockCount > 0) {
      // The DOM holds only part of the document: go to its real start or end.
      const index = press.key === "Home" ? 0 : state.blockCount - 1;
      const block = state.keyAt(index)!;
      const point = { key: block, offset: press.key === "Home" ? 0 : state.textLength(block) };
      const anchor = press.shiftKey && isRangeSelection(sel) ? sel.anchor : point;
      return { kind: "ops", ops: [{ op: "setSelection", anchor, focus: point }], select: { anchor, focus: point }, scrollToIndex: index };
    }
    const letter = press.key.toLowerCase();
    const op: EditorOp | null =
      letter === "z" && !press.shiftKey ? { op: "undo" } :
      (letter === "y" && !press.shiftKey) || (letter === "z" && press.shiftKey) ? { op: "redo" } :
      letter === "a" && !press.shiftKey ? { op: "selectAll" } : null;
    return op ? { kind: "ops", ops: [op] } : PASS;
  }

  if (isNodeSelection(sel) && !press.altKey) {
    // A selected page break: the core deletes it or moves off it.
    if (press.key === "Backspace") return { kind: "ops", ops: [{ op: "deleteBackward" }] };
    if (press.key === "Delete") return { kind: "ops", ops: [{ op: "deleteForward" }] };
    if (ARROWS.includes(press.key)) return { kind: "ops", ops: [key(press.key)] };
    return PASS;
  }

  // An arrow from the edge of a block next to a page break: the core selects the page break.
  // On the block's first or last line, Up or Down counts as the edge too.
  if (isRangeSelection(sel) && !primary && !press.altKey && !press.shiftKey && ARROWS.includes(press.key)) {
    const { anchor, focus } = sel;
    if (anchor.key !== focus.key || anchor.offset !== focus.offset) return PASS;
    const back = press.key === "ArrowUp" || press.key === "ArrowLeft";
    const neighbour = state.keyAt(state.indexOf(anchor.key) + (back ? -1 : 1));
    if (neighbour === undefined || state.blockType(neighbour) !== "page-break") return PASS;
    const edge = back ? 0 : state.textLength(anchor.key);
    if (anchor.offset === edge) return { kind: "ops", ops: [key(press.key)] };
    const vertical = press.key === "ArrowUp" || press.key === "ArrowDown";
    if (!vertical || !state.onEdgeLine(back)) return PASS;
    const point = { key: anchor.key, offset: edge };
    return { kind: "ops", ops: [{ op: "setSelection", anchor: point, focus: point }, key(press.key)] };
  }
  return PASS;
}
