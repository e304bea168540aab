import { test } from "node:test";
import assert from "node:assert/strict";
import { gapAbove, takesNoSpace } from "../editor/block_view";
import { placeMenu } from "../editor/completion_menu";
import { emptyLineCaret } from "../editor/drawn_caret";
import type { StoredBlock } from "../editor/protocol";
import { t } from "../i18n/catalogue";

const sp = (scriptType?: string): StoredBlock => ({ type: "script-paragraph", scriptType, children: [] });
const outline = (outlineLevel: number): StoredBlock => ({ type: "outline", outlineLevel, children: [] });

test("space between blocks follows the element types", () => {
  const cases: [string, StoredBlock, StoredBlock | null, number][] = [
    ["scene heading after action", sp("heading"), sp("action"), 3],
    ["action after scene heading", sp("action"), sp("heading"), 1],
    ["character after action", sp("character"), sp("action"), 1],
    ["character after dialogue", sp("character"), sp("dialogue"), 1],
    ["dialogue after character", sp("dialogue"), sp("character"), 0],
    ["parenthetical after character", sp("parenthetical"), sp("character"), 0],
    ["outline after dialogue", outline(1), sp("dialogue"), 0.75],
    ["unknown type gets no spacing", sp("montage"), sp("dialogue"), 0],
    ["outline of an unknown level gets no spacing", outline(7), sp("dialogue"), 0],
    ["first scene heading", sp("heading"), null, 3],
  ];
  for (const [name, block, previous, gap] of cases) assert.equal(gapAbove(block, previous), gap, name);
  assert.ok(takesNoSpace({ type: "page-break" }, true));
  assert.ok(takesNoSpace(outline(1), false));
  assert.ok(!takesNoSpace(outline(1), true));
});

test("the completion list goes below the caret, moves left at the edge and flips above at the bottom", () => {
  const editor = { left: 0, right: 800, top: 0, bottom: 600 };
  const menu = { width: 200, height: 120 };
  assert.deepEqual(placeMenu({ left: 100, top: 100, bottom: 120 }, menu, editor, 900), { left: 100, top: 124, above: false });
  assert.equal(placeMenu({ left: 700, top: 100, bottom: 120 }, menu, editor, 900).left, 600);
  assert.deepEqual(placeMenu({ left: 100, top: 500, bottom: 520 }, menu, editor, 900), { left: 100, top: 376, above: true });
  // No room above either: it stays below.
  assert.equal(placeMenu({ left: 100, top: 60, bottom: 80 }, { width: 200, height: 580 }, editor, 900).above, false);
  // The window's bottom counts as well as the editor's.
  assert.equal(placeMenu({ left: 100, top: 300, bottom: 320 }, menu, editor, 400).above, true);
});

test("on an empty line the caret follows the block's alignment", () => {
  const rect = { left: 100, right: 500, top: 0, bottom: 26, width: 400, height: 26 } as DOMRect;
  const style = (textAlign: string, fontSize = "16px") =>
    ({ fontSize, lineHeight: "26px", textAlign, direction: "ltr", getPropertyValue: (n: string) => (n.startsWith("padding") ? "16px" : "0px") }) as unknown as CSSStyleDeclaration;
  assert.deepEqual(emptyLineCaret(rect, style("left"), 10), { left: 116, top: 10 + (26 - 19.2) / 2, height: 19.2 });
  assert.equal(emptyLineCaret(rect, style("center"), 0).left, 300);
  assert.equal(emptyLineCaret(rect, style("right"), 0).left, 482);
  assert.equal(emptyLineCaret(rect, style("left", "normal"), 0).height, 20);
});

test("catalogue lookups show the key path when a text is missing", () => {
  assert.equal(t("editor", "formatting.bold"), "Bold");
  assert.equal(t("editor", "formatting.missing"), "formatting.missing");
  assert.equal(t("nowhere", "a.b"), "a.b");
});
