import { test } from "node:test";
import assert from "node:assert/strict";
import { selectionText, type DocumentModel } from "../editor/selection_text";
import type { StoredBlock } from "../editor/protocol";

const run = (text: string) => ({ type: "text", text });
// 3,000 blocks, as a long script has; none of them need be on screen.
const blocks: StoredBlock[] = Array.from({ length: 3000 }, (_, i) =>
  i === 1 ? { type: "page-break" } : { type: "script-paragraph", scriptType: "action", children: [run(`line ${i}`)] });
blocks[2] = { type: "script-paragraph", children: [run("a"), { type: "linebreak" }, run("b"), { type: "tab" }, run("c")] };
const doc: DocumentModel = { indexOf: (k) => (k >= 1 && k <= blocks.length ? k - 1 : -1), keyAt: (i) => (i < blocks.length ? i + 1 : undefined), block: (k) => blocks[k - 1] };
const range = (a: [number, number], f: [number, number]) => ({ anchor: { key: a[0], offset: a[1] }, focus: { key: f[0], offset: f[1] } });

test("the copied text comes from the whole document, whatever the DOM holds", () => {
  const cases: [string, ReturnType<typeof range> | null, string][] = [
    ["inside one block", range([1, 2], [1, 6]), "ne 0"],
    ["backwards", range([1, 6], [1, 2]), "ne 0"],
    ["over a page break, line breaks and tabs", range([1, 5], [3, 5]), "0\na\nb\tc"],
    ["across the whole script", range([1, 0], [3000, 9]), ""],
    ["a node selection copies nothing", null, ""],
  ];
  for (const [name, sel, expected] of cases) {
    const text = selectionText(doc, sel ?? { node: 2 });
    if (name === "across the whole script") {
      assert.equal(text.split("\n").length, 3000, name); // 2,999 blocks, one holding a line break
      assert.ok(text.endsWith("line 2999") && text.startsWith("line 0\na"), name);
    } else {
      assert.equal(text, expected, name);
    }
  }
});
