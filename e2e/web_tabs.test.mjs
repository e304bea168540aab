// Two browser tabs on one penlore-web: one edits at a time. The second says Penlore is open in
// another tab and offers to continue there; doing so moves editing to it, and the first says so.
import { test } from "node:test";
import assert from "node:assert/strict";
import { editorMismatch, openEditor } from "./lib/editor_state.mjs";
import { webSuite } from "./lib/web_suite.mjs";

const web = webSuite({ startServer: true });

const stateOf = (page) => page.evaluate(() => document.querySelector(".pl-connection-notice")?.dataset.state);
const waitForState = (page, state) =>
  page.waitForFunction((s) => document.querySelector(".pl-connection-notice")?.dataset.state === s, state, { timeout: 10000 });
const elsewhereNotice = (page) =>
  page.$eval(".pl-connection-notice", (el) => [el.querySelector("h2").textContent, el.querySelector("p").textContent, el.querySelector("button").textContent]);
// A held tab may not have drawn its editor at all (it never got the stores): "absent" then.
const editable = (page) => page.evaluate(() => document.querySelector(".pl-editor")?.getAttribute("contenteditable") ?? "absent");
const notEditable = async (page) => assert.ok(["false", "absent"].includes(await editable(page)));
const typeAtEnd = async (page, text) => {
  await page.focus(".pl-editor");
  await page.keyboard.press("Control+End");
  await page.keyboard.press("Enter");
  await page.keyboard.type(text);
};
/** The texts of the core's last blocks, as the page's editor loaded them. */
const lastBlocks = (page, count) =>
  page.evaluate(async (n) => {
    const editor = window.__penloreEditor;
    await editor.stream.whenIdle();
    const snapshot = await editor.stream.transport.snapshot();
    return snapshot.blocks.slice(-n).map(({ block }) => (block.children ?? []).map((r) => r.text ?? "").join(""));
  }, count);
const shownText = (page) => page.$eval(".pl-editor", (el) => el.textContent);

test("one tab edits at a time, and continuing in the other moves editing there", { skip: web.skip }, async () => {
  const { browser, server } = web;
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  const { page: first, errors: firstErrors } = await openEditor(context, server.url);
  const second = await context.newPage();
  const secondErrors = [];
  second.on("pageerror", (e) => secondErrors.push(e.message));
  await second.goto(server.url);
  await waitForState(second, "elsewhere");
  const expectedNotice = [
    "Penlore is open in another tab",
    "Only one tab can edit at a time. Continue here to move editing to this tab.",
    "Continue here",
  ];
  assert.deepEqual(await elsewhereNotice(second), expectedNotice);
  await notEditable(second);
  assert.equal(await stateOf(first), "connected");

  // The first tab goes on editing; the second cannot reach the core.
  await typeAtEnd(first, "Typed in the first tab.");
  assert.deepEqual(await editorMismatch(first), []);
  const refused = await second.evaluate(() => window.__penlore.api.editorSnapshot().then(() => "answered", (e) => e.code));
  assert.equal(refused, "elsewhere");

  // Continue here: the second tab edits, showing what the first typed; the first is held.
  await second.click(".pl-connection-notice button");
  await waitForState(second, "connected");
  await waitForState(first, "elsewhere");
  assert.deepEqual(await elsewhereNotice(first), expectedNotice);
  assert.equal(await editable(first), "false");
  assert.deepEqual(await editorMismatch(second), []);
  assert.deepEqual(await lastBlocks(second, 1), ["Typed in the first tab."]);
  await typeAtEnd(second, "Then in the second.");
  assert.deepEqual(await editorMismatch(second), []);
  // Keys in the held tab change nothing.
  const held = await shownText(first);
  await first.focus(".pl-editor").catch(() => undefined);
  await first.keyboard.type("not kept");
  assert.equal(await shownText(first), held);

  // And back: the first tab continues with the second's text, the two edits in order.
  await first.click(".pl-connection-notice button");
  await waitForState(first, "connected");
  await waitForState(second, "elsewhere");
  assert.deepEqual(await editorMismatch(first), []);
  assert.deepEqual(await lastBlocks(first, 2), ["Typed in the first tab.", "Then in the second."]);
  assert.deepEqual([...firstErrors, ...secondErrors], []);
  await context.close();
});
