// The editor for the session, in web mode: thirty trips through the other views leave one editor
// controller with the listeners it had, and typing still reaches the core; Escape then Tab leaves
// the editor, F6 moves from region to region; HTML from a word processor pastes as blocks.
import { test } from "node:test";
import assert from "node:assert/strict";
import { documentBlocks, openEditor, whenIdle } from "./lib/web_page.mjs";
import { webSuite } from "./lib/web_suite.mjs";

const web = webSuite({ startServer: true });

/** Listener counts by event type on window, document and the editor root, from the DevTools protocol. */
async function listenerCounts(page) {
  const cdp = await page.context().newCDPSession(page);
  const counts = {};
  for (const [name, expression] of [["window", "window"], ["document", "document"], ["editor", "document.querySelector('.pl-editor')"]]) {
    const { result } = await cdp.send("Runtime.evaluate", { expression });
    assert.ok(result.objectId, `${name} is there`);
    const { listeners } = await cdp.send("DOMDebugger.getEventListeners", { objectId: result.objectId });
    for (const l of listeners) counts[`${name}.${l.type}`] = (counts[`${name}.${l.type}`] ?? 0) + 1;
  }
  await cdp.detach();
  return counts;
}

/** The editor page, closed when the test ends (a page left open would hold the editing). */
async function openPage(t) {
  const opened = await openEditor(web.browser, web.server.url);
  t.after(() => opened.page.close());
  return opened;
}

const currentView = (page) => page.evaluate(() => window.__penlore.stores.get("UIStore", "currentView"));

async function showView(page, label, view) {
  await page.locator(".pl-quick-entry", { hasText: label }).first().click();
  await page.waitForFunction((v) => window.__penlore.stores.get("UIStore", "currentView") === v, view);
}

/** Opens the script from its row in the project tree, as the writer does, and waits for its document. */
async function openFromTree(page, scriptId) {
  await page.locator(`[role=row][aria-level="2"][data-key$="${scriptId}"]`).first().click();
  await page.waitForFunction((id) => window.__penlore.stores.get("ScriptStore", "activeScriptId") === id &&
    window.__penlore.stores.get("UIStore", "currentView") === "script" &&
    document.querySelector(".pl-editor-slot .pl-editor > .pl-block") !== null, scriptId, { timeout: 20000 });
  await whenIdle(page);
}

/** Which region (data-pl-region) holds the keyboard focus, and whether it is inside the editor. */
const focusPlace = (page) => page.evaluate(() => {
  const active = document.activeElement;
  return { region: active?.closest("[data-pl-region]")?.dataset.plRegion ?? null, inEditor: !!active?.closest(".pl-editor") };
});

test("thirty trips through Trash, Favorites and Settings leave one editor with the same listeners, and typing reaches the core", { skip: web.skip, timeout: 240000 }, async (t) => {
  const { page, errors } = await openPage(t);
  const scriptId = await page.evaluate(() => window.__penlore.stores.get("ScriptStore", "activeScriptId"));
  assert.ok(scriptId, "a script is open");
  await whenIdle(page);
  await page.evaluate(() => { window.__firstEditor = window.__penloreEditor; });
  const before = await listenerCounts(page);
  assert.ok(before["document.selectionchange"] >= 1 && before["window.resize"] >= 1, "the editor's own listeners are counted");
  const trip = async () => {
    await showView(page, "Trash", "trash");
    await showView(page, "Favorites", "favorites");
    await showView(page, "Settings", "settings");
    await openFromTree(page, scriptId);
  };
  for (let round = 0; round < 30; round++) await trip();
  assert.equal(await currentView(page), "script");
  assert.equal(await page.evaluate(() => window.__penloreEditor === window.__firstEditor), true, "the same controller");
  assert.equal(await page.evaluate(() => document.querySelectorAll(".pl-editor").length), 1, "one editor element");
  // The whole page's listeners (window, document, the editor) are those it had before the trips.
  assert.deepEqual(await listenerCounts(page), before);

  await page.keyboard.press("Control+End");
  await page.keyboard.press("Enter");
  await page.keyboard.type("Typed after thirty trips.");
  await whenIdle(page);
  const blocks = await documentBlocks(page);
  assert.equal(blocks.at(-1)[1], "Typed after thirty trips.");
  assert.deepEqual(errors, []);
});

test("the narrow and the wide arrangement show the same editor, its document and caret kept", { skip: web.skip }, async (t) => {
  const { page } = await openPage(t);
  await page.evaluate(() => { window.__firstEditor = window.__penloreEditor; });
  await page.focus(".pl-editor");
  await page.keyboard.press("Control+End");
  await page.keyboard.type(" kept across layouts");
  await whenIdle(page);
  for (const width of [700, 1400, 700, 1400]) {
    await page.setViewportSize({ width, height: 900 });
    await page.waitForFunction((narrow) => !!document.querySelector(narrow ? ".pl-narrow .pl-editor-slot .pl-editor" : ".pl-workspace .pl-editor-slot .pl-editor"), width < 768);
  }
  assert.equal(await page.evaluate(() => window.__penloreEditor === window.__firstEditor && document.querySelectorAll(".pl-editor").length === 1), true);
  assert.ok((await documentBlocks(page)).at(-1)[1].endsWith(" kept across layouts"));
  await page.focus(".pl-editor");
  await page.keyboard.press("Control+End");
  await page.keyboard.type("!");
  await whenIdle(page);
  assert.ok((await documentBlocks(page)).at(-1)[1].endsWith(" kept across layouts!"));
});

test("Tab changes the element type; Escape then Tab leaves the editor; F6 moves between the regions", { skip: web.skip }, async (t) => {
  const { page } = await openPage(t);
  await page.focus(".pl-editor");
  await page.keyboard.press("Control+End");
  await page.keyboard.press("Enter");
  await whenIdle(page);
  await page.keyboard.press("Tab");
  await whenIdle(page);
  assert.equal((await documentBlocks(page)).at(-1)[0], "character", "Tab makes the new action block a cue");
  assert.equal((await focusPlace(page)).inEditor, true, "Tab alone keeps the focus in the editor");

  await page.keyboard.press("Escape");
  await page.keyboard.press("Tab");
  let place = await focusPlace(page);
  assert.equal(place.inEditor, false, "Escape then Tab leaves the editor");
  assert.equal(place.region, "formatting", "to the formatting bar below it");
  assert.equal((await documentBlocks(page)).at(-1)[0], "character", "and changes no element type");

  await page.focus(".pl-editor");
  await page.keyboard.press("Escape");
  await page.keyboard.press("Shift+Tab");
  place = await focusPlace(page);
  assert.equal(place.inEditor, false, "Escape then Shift+Tab leaves it backwards");

  // The formatting bar is a toolbar: arrow keys move between its buttons.
  await page.locator('.pl-formatting-bar [data-id="bold"]').focus();
  await page.keyboard.press("ArrowRight");
  assert.equal(await page.evaluate(() => document.activeElement?.dataset.id), "italic");

  // F6 from the editor: every region once, back to the editor.
  await page.focus(".pl-editor");
  const visited = [];
  for (let i = 0; i < 7; i++) {
    await page.keyboard.press("F6");
    visited.push((await focusPlace(page)).region);
  }
  const cycle = visited.slice(0, visited.indexOf("editor") + 1);
  assert.deepEqual([...cycle].sort(), ["editor", "formatting", "mainSidebar", "secondarySidebar", "toolbar"]);
  assert.deepEqual(visited.slice(cycle.length, cycle.length + 2), cycle.slice(0, 2), "and round again");
  await page.keyboard.press("Shift+F6");
  const last = cycle.indexOf(visited.at(-1));
  assert.equal((await focusPlace(page)).region, cycle[(last - 1 + cycle.length) % cycle.length], "Shift+F6 goes back one region");
});

test("HTML from a word processor pastes as action blocks with its bold and italic", { skip: web.skip }, async (t) => {
  const { page } = await openPage(t);
  await page.focus(".pl-editor");
  await page.keyboard.press("Control+End");
  await page.keyboard.press("Enter");
  await whenIdle(page);
  const html = `<html xmlns:o="urn:schemas-microsoft-com:office:office"><head><style>p.MsoNormal{margin:0}</style></head><body>
<!--StartFragment--><p class=MsoNormal style='margin-left:1in'><span lang=EN-US>EXT. HARBOUR &ndash; DAWN<o:p></o:p></span></p>
<p class=MsoNormal>Gulls <b>circle</b> the <i>nets</i>.<o:p></o:p></p><!--EndFragment--></body></html>`;
  await page.evaluate((markup) => {
    const data = new DataTransfer();
    data.setData("text/html", markup);
    data.setData("text/plain", "EXT. HARBOUR – DAWN\nGulls circle the nets.");
    document.querySelector(".pl-editor").dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  }, html);
  await whenIdle(page);
  const blocks = await documentBlocks(page);
  assert.deepEqual(blocks.slice(-2), [["action", "EXT. HARBOUR \u2013 DAWN"], ["action", "Gulls circle the nets."]]);
  const snapshot = await page.evaluate(() => window.__penloreEditor.stream.transport.snapshot());
  const runs = snapshot.blocks.at(-1).block.children.map((r) => [r.text, r.format]);
  assert.deepEqual(runs, [["Gulls ", 0], ["circle", 1], [" the ", 0], ["nets", 2], [".", 0]]);
});
