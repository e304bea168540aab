import { test } from "node:test";
import assert from "node:assert/strict";
import { routeKey, type KeyPressInput, type KeyRoute, type KeyRoutingState } from "../editor/key_routing";
import type { Selection } from "../editor/protocol";

// Blocks 1 "before", 2 a page break, 3 "after"; the caret as each case gives it.
const types: Record<number, string> = { 1: "script-paragraph", 2: "page-break", 3: "script-paragraph" };
const texts: Record<number, number> = { 1: 6, 2: 0, 3: 5 };
function state(selection: Selection, extra: Partial<KeyRoutingState> = {}): KeyRoutingState {
  return {
    selection,
    menuOpen: false,
    blockCount: 3,
    keyAt: (i) => [1, 2, 3][i],
    indexOf: (k) => [1, 2, 3].indexOf(k),
    blockType: (k) => types[k],
    textLength: (k) => texts[k] ?? 0,
    onEdgeLine: () => false,
    ...extra,
  };
}
const caret = (key: number, offset: number): Selection => ({ anchor: { key, offset }, focus: { key, offset } });
const press = (combo: string): KeyPressInput => {
  const parts = combo.split("+");
  const key = parts.pop()!;
  return { key, shiftKey: parts.includes("Shift"), ctrlKey: parts.includes("Ctrl"), altKey: parts.includes("Alt"), metaKey: parts.includes("Meta") };
};
const keyOp = (key: string, shift = false) => ({ op: "key" as const, key, shift, ctrl: false, alt: false, meta: false });

test("key presses become the operations the core decides, or go on to the browser", () => {
  const inAfter = caret(3, 2);
  const cases: [string, KeyPressInput, KeyRoutingState, KeyRoute][] = [
    ["Tab goes to the core", press("Tab"), state(inAfter), { kind: "ops", ops: [keyOp("Tab")] }],
    ["Shift+Tab too", press("Shift+Tab"), state(inAfter), { kind: "ops", ops: [keyOp("Tab", true)] }],
    ["a letter is typed by the browser", press("a"), state(inAfter), { kind: "pass" }],
    ["Enter comes as beforeinput", press("Enter"), state(inAfter), { kind: "pass" }],
    ["Enter with the menu open goes to the menu", press("Enter"), state(inAfter, { menuOpen: true }), { kind: "ops", ops: [keyOp("Enter")] }],
    ["Down with the menu open", press("ArrowDown"), state(inAfter, { menuOpen: true }), { kind: "ops", ops: [keyOp("ArrowDown")] }],
    ["Ctrl+Z undoes", press("Ctrl+z"), state(inAfter), { kind: "ops", ops: [{ op: "undo" }] }],
    ["Ctrl+Shift+Z redoes", press("Ctrl+Shift+Z"), state(inAfter), { kind: "ops", ops: [{ op: "redo" }] }],
    ["Cmd+Y redoes", press("Meta+y"), state(inAfter), { kind: "ops", ops: [{ op: "redo" }] }],
    ["Ctrl+A selects the whole document", press("Ctrl+a"), state(inAfter), { kind: "ops", ops: [{ op: "selectAll" }] }],
    ["Ctrl+C is the browser's copy event", press("Ctrl+c"), state(inAfter), { kind: "pass" }],
    ["Ctrl+End goes to the document's real end", press("Ctrl+End"), state(inAfter),
      { kind: "ops", ops: [{ op: "setSelection", anchor: { key: 3, offset: 5 }, focus: { key: 3, offset: 5 } }], select: { anchor: { key: 3, offset: 5 }, focus: { key: 3, offset: 5 } }, scrollToIndex: 2 }],
    ["Ctrl+Shift+Home extends the selection", press("Ctrl+Shift+Home"), state(inAfter),
      { kind: "ops", ops: [{ op: "setSelection", anchor: { key: 3, offset: 2 }, focus: { key: 1, offset: 0 } }], select: { anchor: { key: 3, offset: 2 }, focus: { key: 1, offset: 0 } }, scrollToIndex: 0 }],
    ["Left at the start of a block after a page break asks the core", press("ArrowLeft"), state(caret(3, 0)), { kind: "ops", ops: [keyOp("ArrowLeft")] }],
    ["Right at the end of a block before one", press("ArrowRight"), state(caret(1, 6)), { kind: "ops", ops: [keyOp("ArrowRight")] }],
    ["Left inside the block moves in the text", press("ArrowLeft"), state(inAfter), { kind: "pass" }],
    ["Up on the first line goes to the block's start, then asks", press("ArrowUp"), state(inAfter, { onEdgeLine: (back) => back }),
      { kind: "ops", ops: [{ op: "setSelection", anchor: { key: 3, offset: 0 }, focus: { key: 3, offset: 0 } }, keyOp("ArrowUp")] }],
    ["Up on a later line is the browser's", press("ArrowUp"), state(inAfter), { kind: "pass" }],
    ["Shift+Left extends the selection in the browser", press("Shift+ArrowLeft"), state(caret(3, 0)), { kind: "pass" }],
    ["Backspace on a selected page break", press("Backspace"), state({ node: 2 }), { kind: "ops", ops: [{ op: "deleteBackward" }] }],
    ["Down off a selected page break", press("ArrowDown"), state({ node: 2 }), { kind: "ops", ops: [keyOp("ArrowDown")] }],
    ["a composition's keys are the IME's", { ...press("a"), isComposing: true }, state(inAfter), { kind: "pass" }],
  ];
  for (const [name, p, s, expected] of cases) assert.deepEqual(routeKey(p, s), expected, name);
});
