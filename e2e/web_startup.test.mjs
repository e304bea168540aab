// Opening Penlore: the served page holds the open script's first screen, which is on screen before
// the page has heard from the core and before the workspace's controls; keys typed while the
// editor is not live yet are held and land in the document, in order, once it is.
import { test } from "node:test";
import assert from "node:assert/strict";
import { auditPage } from "./lib/axe.mjs";
import { documentBlocks, openEditor, whenIdle } from "./lib/web_page.mjs";
import { text } from "./lib/workspace.mjs";
import { webSuite } from "./lib/web_suite.mjs";

const web = webSuite({ startServer: true });
const SECTION = text("en", "mainSidebar.privateSection");

/** Installed before the page's scripts: the page's requests to the core wait until released. */
function holdBridge() {
  const held = [];
  let holding = true;
  const send = WebSocket.prototype.send;
  WebSocket.prototype.send = function (data) {
    if (holding) held.push([this, data]);
    else send.call(this, data);
  };
  window.__releaseBridge = () => {
    holding = false;
    for (const [socket, data] of held.splice(0)) send.call(socket, data);
  };
}

/** Installed before the page's scripts: when the script's text, and the tree, first are in the DOM. */
function watchOrder(section) {
  window.__order = {};
  const mark = () => {
    const order = window.__order;
    if (order.text === undefined && document.querySelector(".pl-editor > .pl-block")?.textContent) order.text = performance.now();
    const tree = [...document.querySelectorAll('[role="treegrid"]')].find((t) => t.getAttribute("aria-label") === section);
    if (order.tree === undefined && tree) order.tree = performance.now();
  };
  new MutationObserver(mark).observe(document, { subtree: true, childList: true, characterData: true });
}

const editorState = (page) => page.evaluate(() => {
  const root = document.querySelector(".pl-editor");
  return { busy: root?.getAttribute("aria-busy") ?? null, editable: root?.contentEditable ?? null,
    text: [...document.querySelectorAll(".pl-editor > .pl-block")].map((b) => b.textContent).join("\n") };
});
const joined = (blocks) => blocks.map(([, t]) => t).join("\n");

/** A new page whose requests to the core are held, showing its first screen; the state of the editor then. */
async function openHeld(t, colorScheme = "light", beforeLoad = async () => {}) {
  const page = await web.browser.newPage({ viewport: { width: 1400, height: 900 }, colorScheme });
  t.after(() => page.close());
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await beforeLoad(page);
  await page.addInitScript(holdBridge);
  await page.goto(web.server.url);
  await page.waitForFunction(() => document.querySelector(".pl-editor > .pl-block")?.textContent);
  return { page, errors, early: await editorState(page) };
}

test("keys typed while the first screen is shown and the editor is not live land in the document, in order", { skip: web.skip, timeout: 120000 }, async (t) => {
  // The first visit makes the sample script the open one; the core keeps it open for the next page.
  const first = await openEditor(web.browser, web.server.url);
  const before = await documentBlocks(first.page);
  await first.page.close();

  const { page, errors, early } = await openHeld(t);
  // The script's text is there without a word from the core, and the editor says it is busy.
  assert.equal(early.busy, "true");
  assert.equal(early.editable, "false");
  assert.ok(early.text.startsWith(before[0][1]), `the first screen shows the script's first block (${early.text.slice(0, 60)})`);

  await page.keyboard.type("Hello");
  await page.keyboard.press("Enter");
  await page.keyboard.type("World");
  // Held, not drawn: nothing reached an editor that only looked live.
  const held = await editorState(page);
  assert.equal(held.busy, "true");
  assert.ok(!held.text.includes("Hello") && !held.text.includes("World"), "nothing typed is drawn yet");

  await page.evaluate(() => window.__releaseBridge());
  await editorLive(page);
  await whenIdle(page);
  const after = await documentBlocks(page);
  assert.equal(after.length, before.length + 1, "Enter made one block");
  const typed = joined(after);
  assert.equal(typed.replace("Hello", "").replace("\nWorld", ""), joined(before), "the text around the typing is untouched");
  assert.ok(typed.indexOf("Hello") < typed.indexOf("\nWorld"), "in the order typed");
  // What the writer types now goes straight in.
  await page.keyboard.type("!");
  await whenIdle(page);
  assert.ok(joined(await documentBlocks(page)).includes("World!"));
  assert.deepEqual(errors, []);
});

test("the page before the editor is live passes the audit in both themes", { skip: web.skip, timeout: 120000 }, async (t) => {
  for (const colorScheme of ["light", "dark"]) {
    const { page } = await openHeld(t, colorScheme);
    assert.deepEqual(await auditPage(page), [], colorScheme);
    await page.evaluate(() => window.__releaseBridge());
    await editorLive(page);
    await page.close();
  }
});

/** Waits until the editor is live with its document. */
async function editorLive(page) {
  await page.waitForFunction(() => {
    const root = document.querySelector(".pl-editor");
    return root && root.contentEditable === "true" && !root.hasAttribute("aria-busy") && document.querySelector(".pl-placeholder")?.hidden;
  }, null, { timeout: 20000 });
}

test("on a slow network the script's text is on screen before the sidebar", { skip: web.skip, timeout: 120000 }, async (t) => {
  const warm = await openEditor(web.browser, web.server.url);
  await warm.page.close();
  const page = await web.browser.newPage({ viewport: { width: 1400, height: 900 } });
  t.after(() => page.close());
  await page.goto(web.server.url);
  await page.waitForFunction((section) => [...document.querySelectorAll('[role="treegrid"]')].some((t) => t.getAttribute("aria-label") === section), SECTION, { timeout: 20000 });

  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Network.enable");
  // About 1.5 Mbit/s with 150 ms of latency: the workspace's code takes seconds to arrive.
  await cdp.send("Network.emulateNetworkConditions", { offline: false, latency: 150, downloadThroughput: 192 * 1024, uploadThroughput: 96 * 1024 });
  await page.addInitScript(watchOrder, SECTION);
  await page.reload();
  await page.waitForFunction(() => window.__order?.text !== undefined && window.__order?.tree !== undefined, null, { timeout: 60000 });
  const order = await page.evaluate(() => window.__order);
  assert.ok(order.text < order.tree, `the text at ${order.text.toFixed(0)} ms, the sidebar at ${order.tree.toFixed(0)} ms`);
  await cdp.send("Network.emulateNetworkConditions", { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  await cdp.detach();
});

/**
 * Installed before the page's scripts: the frame (counted by animation frames) on which the tree's
 * script rows, and the scene list's rows, are first in the DOM, and where the editor's column
 * starts at each.
 */
function watchPanels(section) {
  const seen = (window.__panels = { frames: 0 });
  const count = () => {
    seen.frames++;
    requestAnimationFrame(count);
  };
  requestAnimationFrame(count);
  const at = () => ({ frame: seen.frames, column: document.querySelector(".pl-main-column")?.getBoundingClientRect().left ?? null });
  new MutationObserver(() => {
    const tree = [...document.querySelectorAll('[role="treegrid"]')].find((t) => t.getAttribute("aria-label") === section);
    if (!seen.tree && tree?.querySelector('[role="row"][aria-level="2"]')) seen.tree = at();
    if (!seen.scenes && document.querySelector('[role="grid"] .pl-scene-row')) seen.scenes = at();
  }).observe(document, { subtree: true, childList: true });
}

test("the tree's first frame does not wait for the scene list, whose place is kept for it", { skip: web.skip, timeout: 120000 }, async (t) => {
  const warm = await openEditor(web.browser, web.server.url);
  await warm.page.close();
  const page = await web.browser.newPage({ viewport: { width: 1400, height: 900 } });
  t.after(() => page.close());
  await page.addInitScript(watchPanels, SECTION);
  await page.goto(web.server.url);
  await page.waitForFunction(() => window.__panels.tree && window.__panels.scenes, null, { timeout: 30000 });
  const { tree, scenes } = await page.evaluate(() => window.__panels);
  assert.ok(scenes.frame > tree.frame, `the tree's rows on frame ${tree.frame}, the scene rows on frame ${scenes.frame}`);
  assert.ok(tree.column > 0, "the editor's column is beside both sidebars");
  assert.equal(scenes.column, tree.column, "the editor's column stays where it is when the scene list fills its place");
});

/** The first text block on screen: its key and where it is (the editor's place, or the workspace's). */
const firstBlockOnScreen = (page, key = null) => page.evaluate((wanted) => {
  const el = wanted === null ? document.querySelector(".pl-editor > .pl-block[data-key]") : document.querySelector(`.pl-editor > .pl-block[data-key="${wanted}"]`);
  if (!el) return null;
  const box = el.getBoundingClientRect();
  return { key: el.dataset.key, text: el.textContent, left: box.left, top: box.top };
}, key);

test("the first screen's text stays where it is when the workspace takes the editor over", { skip: web.skip, timeout: 180000 }, async (t) => {
  // A long script with the caret far down, and the main sidebar hidden; the core keeps both for the next page.
  const first = await openEditor(web.browser, web.server.url);
  await first.page.keyboard.press("Control+End");
  await first.page.evaluate(() => window.__penloreEditor.insert(Array.from({ length: 150 }, (_, i) => `\nLine ${i + 1} of the long scene.`).join("")));
  await whenIdle(first.page);
  const cases = [
    ["the main sidebar hidden", (api) => api.uiSetShowMainSidebar(false)],
    ["the scene sidebar hidden as well", (api) => api.uiSetShowSceneSidebar(false)],
    ["both sidebars shown", async (api) => { await api.uiSetShowMainSidebar(true); await api.uiSetShowSceneSidebar(true); }],
  ];
  const blocks = await documentBlocks(first.page);
  await first.page.close();

  for (const [name, arrange] of cases) {
    const setup = await openEditor(web.browser, web.server.url);
    await setup.page.evaluate(`(${arrange.toString()})(window.__penlore.api)`);
    await setup.page.close();

    // The workspace's views are held back too, so the first screen is seen in its own place.
    let releaseViews;
    const viewsHeld = new Promise((resolve) => { releaseViews = resolve; });
    const { page, errors } = await openHeld(t, "light", (p) => p.route(/\/assets\/app_shell-[^/]*\.js$/, async (route) => { await viewsHeld; await route.continue(); }));
    assert.equal(await page.locator(".pl-editor-slot").count(), 0, `${name}: the workspace's layout is not there yet`);
    const before = await firstBlockOnScreen(page);
    // The caret is near the end: the first screen starts well below the script's first block.
    assert.notEqual(before.text, blocks[0][1], `${name}: the first screen starts near the caret`);
    releaseViews();
    await page.evaluate(() => window.__releaseBridge());
    await editorLive(page);
    await page.waitForFunction(() => document.querySelector(".pl-editor-slot .pl-editor > .pl-block"));
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const after = await firstBlockOnScreen(page, before.key);
    assert.ok(after, `${name}: the block is still drawn`);
    // Within a pixel: the panels' percentages round to fractions of one.
    const moved = { left: Math.abs(after.left - before.left), top: Math.abs(after.top - before.top) };
    assert.ok(moved.left < 1 && moved.top < 1, `${name}: the block kept its place on screen (${JSON.stringify(before)} then ${JSON.stringify(after)})`);
    assert.deepEqual(errors, []);
    await page.close();
  }
});
