// Web mode end to end: penlore-web on an empty data folder shows the sample screenplay; the
// keyboard flow types a scene, which the core stores within seconds; after a restart of the
// server the text and the caret come back.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { createRequire } from "node:module";
import { editorMismatch, onScreen } from "./lib/editor_state.mjs";
import { openEditor, typeScene } from "./lib/web_page.mjs";
import { webSuite } from "./lib/web_suite.mjs";
import { until } from "./lib/waiting.mjs";

const require = createRequire(import.meta.url);
const { decompressFromUTF16 } = require("lz-string");
const web = webSuite();
let server = null; // the current penlore-web, which the suite stops

/** The stored scripts: their documents parsed, content decompressed when it is stored so. */
function storedScripts() {
  const file = join(web.home.dataDir, "vozozavez.db");
  if (!existsSync(file)) return [];
  const out = execFileSync("sqlite3", ["-json", `file:${file}?mode=ro`, "SELECT doc FROM scripts WHERE deleted = 0"], { encoding: "utf8" });
  return (out.trim() ? JSON.parse(out) : []).map(({ doc }) => {
    const record = JSON.parse(doc);
    let content = record.content ?? "";
    if (record.isCompressed) content = decompressFromUTF16(content) ?? "";
    return { record, document: content ? JSON.parse(content) : null };
  });
}


const typed = [
  ["heading", "INT. CONTROL ROOM - NIGHT"],
  ["action", "Rows of monitors hum."],
  ["character", "NORA"],
  ["dialogue", "We are live."],
];

test("type a scene in web mode, find it stored, and get text and caret back after a restart", { skip: web.skip }, async () => {
  server = await web.start();
  let { page, errors } = await openEditor(web.browser, server.url);
  const sample = await onScreen(page);
  assert.ok(sample.length > 3, "the sample screenplay is shown");
  assert.ok(sample.some((b) => b.type === "heading"), "the sample has scene headings");

  // At the end of the script: a new block, made a scene heading, then the keyboard flow.
  await typeScene(page, typed);
  await page.evaluate(() => window.__penloreEditor.whenIdle());
  // The view follows the caret to the end on the frame after the patch.
  const expected = JSON.stringify(typed.map(([type, text]) => ({ type, text })));
  await until("the typed scene on screen", async () => JSON.stringify((await onScreen(page)).slice(-4)) === expected);

  // Saved two seconds after the last change: poll the database until the scene is there.
  const deadline = Date.now() + 15000;
  let stored = null;
  while (Date.now() < deadline) {
    stored = storedScripts().find((s) => JSON.stringify(s.document ?? "").includes(typed[3][1]));
    if (stored) break;
    await new Promise((r) => setTimeout(r, 250));
  }
  assert.ok(stored, "the typed scene reached the scripts record");
  const blocks = stored.document.root.children.slice(-4);
  assert.deepEqual(blocks.map((b) => [b.scriptType, b.children.map((r) => r.text).join("")]), typed);
  assert.deepEqual(errors, []);
  await page.close();

  // Restart on the same folders: the text and the caret come back.
  const ended = await server.stop();
  assert.ok(ended.code === 0 || ended.signal === "SIGTERM", `penlore-web stops on SIGTERM (${JSON.stringify(ended)}):\n${server.output().slice(-2000)}`);
  server = await web.start();
  ({ page, errors } = await openEditor(web.browser, server.url));
  assert.deepEqual((await onScreen(page)).slice(-4), typed.map(([type, text]) => ({ type, text })));
  await page.waitForFunction(() => {
    const sel = window.__penloreEditor.view.currentSelection;
    return sel && sel.focus && sel.focus.offset > 0;
  }, null, { timeout: 10000 });
  const caret = await page.evaluate(() => {
    const editor = window.__penloreEditor;
    const sel = editor.view.currentSelection;
    return { text: editor.view.element(sel.focus.key)?.textContent, offset: sel.focus.offset, domOffset: getSelection().focusOffset, focused: document.activeElement === document.querySelector(".pl-editor") };
  });
  assert.deepEqual(caret, { text: typed[3][1], offset: typed[3][1].length, domOffset: typed[3][1].length, focused: true });
  assert.deepEqual(errors, []);
  await page.close();
  await server.stop();
  server = null;
});

test("after a fast burst of mixed keys the page shows exactly the core's document", { skip: web.skip }, async () => {
  server = await web.start();
  const { page, errors } = await openEditor(web.browser, server.url);
  await page.keyboard.press("Control+Home");
  // A fixed, seeded sequence typed without waiting for the core between keys.
  let seed = 7;
  const random = () => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff);
  const keys = ["Enter", "Backspace", "Tab", "Shift+Tab", "ArrowLeft", "ArrowRight", "ArrowDown", "ArrowUp", "Delete", "Control+z", "Shift+Enter"];
  for (let i = 0; i < 300; i++) {
    const r = random();
    if (r < 0.7) await page.keyboard.type("abcdefghij klmnop"[Math.floor(random() * 17)]);
    else await page.keyboard.press(keys[Math.floor(random() * keys.length)]);
  }
  const mismatch = await editorMismatch(page);
  assert.deepEqual(mismatch, []);
  assert.deepEqual(errors, []);
  await page.close();
  await server.stop();
  server = null;
});
