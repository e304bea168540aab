// Web mode: the scene sidebar beside the editor. A scene dragged in the sidebar, with the pointer
// or from its handle with the keyboard, moves its text in the script, by the core, and both the
// stored script and the list agree after a restart; a colour chosen in the picker stays; a double
// click lands on the scene's heading; the sidebar, its menus and its picker pass axe in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { auditPage } from "./lib/axe.mjs";
import { until } from "./lib/waiting.mjs";
import { documentBlocks, whenIdle } from "./lib/web_page.mjs";
import { webSuite } from "./lib/web_suite.mjs";
import { openWorkspace } from "./lib/workspace.mjs";

const web = webSuite();

const BRAIN = "INT. WRITER'S BRAIN - DAY";
const ANYWHERE = "INT. ANYWHERE - ANYTIME";
const TOUR = "INT. THE FEATURES TOUR - MOMENTARILY";

async function open(colorScheme = "light") {
  const opened = await openWorkspace(web.browser, web.server.url, { colorScheme });
  const list = opened.page.getByRole("list", { name: "Scenes and outline" });
  await list.getByRole("listitem").first().waitFor({ timeout: 20000 });
  return { ...opened, list, scene: (n) => list.getByRole("listitem", { name: new RegExp(`^Scene ${n}: `) }) };
}

/** The scene headings of the script as the core holds it, in order. */
const headings = async (page) => (await documentBlocks(page)).filter(([type]) => type === "heading").map(([, text]) => text);
/** The scene rows' names, in the order they are drawn. */
const sceneRows = (list) => list.getByRole("listitem").evaluateAll((rows) =>
  rows.filter((r) => r.classList.contains("pl-scene-row")).map((r) => r.getAttribute("aria-label")));
const liveText = (page) => page.getByRole("status").filter({ hasText: /./ }).last().textContent();

test("a scene dragged above the first, with the pointer and then from the keyboard, moves its text, and a restart keeps it", { skip: web.skip }, async () => {
  await web.start();
  let { page, errors, core, list, scene } = await open();
  assert.deepEqual((await headings(page)).slice(0, 3), [BRAIN, ANYWHERE, TOUR]);
  assert.match(await page.locator(".pl-scenes-footer").textContent(), /^\d+ scenes$/);

  // Pointer: the handle shows on hover in room it always had; the drag begins after 8 px.
  const third = scene(3);
  const handle = third.getByRole("button", { name: /^Move Scene 3: / });
  const before = await third.locator(".pl-scene-main").boundingBox();
  await third.hover();
  assert.equal(await handle.evaluate((e) => getComputedStyle(e).opacity), "1");
  assert.deepEqual(await third.locator(".pl-scene-main").boundingBox(), before, "nothing moved when the handle appeared");
  const from = await handle.boundingBox();
  const to = await scene(1).boundingBox();
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
  await page.mouse.down();
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2 - 4, { steps: 2 });
  assert.equal(await page.locator(".pl-scene-drag-copy").count(), 0, "no drag before 8 px");
  await page.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 8 });
  await page.locator(".pl-scene-drag-copy").waitFor();
  assert.equal(await third.getAttribute("data-dragging"), "true");
  assert.equal(await third.evaluate((e) => getComputedStyle(e).opacity), "0.5");
  await until("the first row is the drop target", async () => (await scene(1).getAttribute("data-drop-target")) === "true");
  await page.mouse.up();
  const answer = await core.answer("scenes.reorder");
  assert.deepEqual(answer.result, { moved: true, fromIndex: 2, toIndex: 0 });
  await until("the editor shows the moved scene first", async () => (await headings(page))[0] === TOUR);
  assert.deepEqual((await headings(page)).slice(0, 3), [TOUR, BRAIN, ANYWHERE]);
  await until("the rows follow", async () => /THE FEATURES TOUR/i.test((await sceneRows(list))[0]));

  // Keyboard: from the third scene's handle, Enter starts, Up walks, Enter drops.
  const keyHandle = scene(3).getByRole("button", { name: /^Move Scene 3: / });
  await keyHandle.focus();
  await page.keyboard.press("Enter");
  await until("the drag is said", async () => (await liveText(page)).startsWith("Dragging Scene 3: "));
  await page.keyboard.press("ArrowUp");
  await until("the place is said", async () => /^Before Scene 1: /.test(await liveText(page)));
  await page.keyboard.press("Enter");
  assert.deepEqual((await core.answer("scenes.reorder", () => true)).result, { moved: true, fromIndex: 2, toIndex: 0 });
  await until("the editor shows it first", async () => (await headings(page))[0] === ANYWHERE);
  await until("the move is said", async () => /moved to position 1 of \d+\.$/.test(await liveText(page)));
  await until("the focus is back on the moved row", () => page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? ""))
    .catch(() => undefined);
  assert.match(await page.evaluate(() => document.activeElement?.closest("[role=listitem]")?.getAttribute("aria-label") ?? ""), /ANYWHERE/i);
  await whenIdle(page);
  assert.deepEqual(errors, []);
  await page.close();

  // After a restart the stored script and the list agree.
  await web.start();
  ({ page, list } = await open());
  const stored = await headings(page);
  assert.deepEqual(stored.slice(0, 3), [ANYWHERE, TOUR, BRAIN]);
  const rows = await sceneRows(list);
  assert.equal(rows.length, stored.length);
  rows.forEach((row, i) => assert.match(row, new RegExp(`^Scene ${i + 1}: `)));
  assert.match(rows[0], /ANYWHERE/i);
  assert.match(rows[1], /THE FEATURES TOUR/i);
  assert.match(rows[2], /WRITER'S BRAIN/i);
  await page.close();
});

test("a colour chosen from the strip is shown and kept; the context menu holds the same picker", { skip: web.skip }, async () => {
  await web.start();
  let { page, scene } = await open();
  const strip = (n) => scene(n).getByRole("button", { name: "Click to set scene color" });
  await strip(2).click();
  const picker = page.getByRole("dialog", { name: "Scene Color" });
  const swatches = picker.getByRole("group", { name: "Scene Color" }).getByRole("button");
  assert.equal(await swatches.count(), 18);
  assert.equal(await swatches.first().getAttribute("aria-label"), "No color");
  assert.equal(await swatches.first().getAttribute("aria-pressed"), "true");
  await picker.getByRole("button", { name: "Red" }).click();
  await picker.waitFor({ state: "hidden" });
  await until("the strip has the colour", async () => (await strip(2).getAttribute("data-colored")) === "true");
  assert.match(await strip(2).evaluate((e) => getComputedStyle(e).boxShadow), /rgb\(239, 6[78], 6[78]\)/);

  // The context menu, from the keyboard: the same picker, the current colour ringed.
  await scene(1).focus();
  await page.keyboard.press("Shift+F10");
  const menu = page.getByRole("dialog", { name: "Scene Color" });
  await menu.waitFor();
  assert.equal(await menu.getByRole("separator").count(), 1);
  await menu.getByRole("button", { name: "Blue" }).click();
  await menu.waitFor({ state: "hidden" });
  await until("the first strip is blue", async () => (await strip(1).getAttribute("data-colored")) === "true");
  await page.close();

  await web.start();
  ({ page, scene } = await open());
  await until("the colours are kept", async () => (await strip(2).getAttribute("data-colored")) === "true");
  await strip(2).click();
  assert.equal(await page.getByRole("dialog", { name: "Scene Color" }).getByRole("button", { name: "Red" }).getAttribute("aria-pressed"), "true");
  await page.keyboard.press("Escape");
  assert.equal(await strip(1).getAttribute("data-colored"), "true");
  await page.close();
});

test("a double click on a scene puts the caret at its heading, at the top of the view; a single click does nothing", { skip: web.skip }, async () => {
  await web.start();
  const { page, errors, core, scene } = await open();
  const methods = core.methods().length;
  await scene(4).click();
  await whenIdle(page);
  assert.ok(!core.methods().slice(methods).includes("scenes.navigate"), "a single click does not navigate");
  const name = await scene(4).getAttribute("aria-label");
  await scene(4).dblclick();
  const answer = await core.answer("scenes.navigate");
  assert.equal(typeof answer.result.key, "number");
  const key = answer.result.key;
  await until("the heading stands at the top of the view", () => page.evaluate((k) => {
    const el = document.querySelector(`.pl-editor > [data-key="${k}"]`);
    const scroller = document.querySelector(".pl-editor-scroller");
    return !!el && Math.abs(el.getBoundingClientRect().top - scroller.getBoundingClientRect().top) < 4;
  }, key));
  const state = () => page.evaluate(() => {
    const editor = window.__penloreEditor;
    const sel = editor.view.currentSelection;
    return { focused: document.activeElement === editor.root, key: sel?.anchor?.key, offset: sel?.anchor?.offset, collapsed: sel?.anchor?.key === sel?.focus?.key && sel?.anchor?.offset === sel?.focus?.offset };
  });
  await until("the editor has the focus", async () => (await state()).focused);
  assert.deepEqual(await state(), { focused: true, key, offset: 0, collapsed: true });
  const headingText = await page.locator(`.pl-editor > [data-key="${key}"]`).textContent();
  assert.ok(name.toUpperCase().includes(headingText.replace(/^INT\. |^EXT\. /, "").split(" - ")[0].toUpperCase()), `${name} / ${headingText}`);
  // The margin shows the heading's number, which is not part of its text.
  assert.equal(await page.locator(`.pl-editor > [data-key="${key}"]`).getAttribute("data-scene-number"), "4");
  assert.deepEqual(errors, []);
  await page.close();
});

test("the sidebar, its menu and its pickers have no serious or critical axe violation, in both themes", { skip: web.skip }, async () => {
  await web.start();
  for (const colorScheme of ["light", "dark"]) {
    const { page, scene } = await open(colorScheme);
    const audit = async (what) => assert.deepEqual(await auditPage(page), [], `${colorScheme}: ${what}`);
    await page.getByRole("button", { name: "Scene list options" }).click();
    const menu = page.getByRole("menu");
    for (const label of ["Scroll sync", "Show outlines", "Show comments"]) await menu.getByRole("menuitemcheckbox", { name: label }).waitFor();
    await audit("the header menu");
    // One check item is one switch of the UI store.
    const sync = await menu.getByRole("menuitemcheckbox", { name: "Scroll sync" }).getAttribute("aria-checked");
    await menu.getByRole("menuitemcheckbox", { name: "Scroll sync" }).click();
    await until("the switch follows", async () => (await menu.getByRole("menuitemcheckbox", { name: "Scroll sync" }).getAttribute("aria-checked")) !== sync);
    await menu.getByRole("menuitemcheckbox", { name: "Scroll sync" }).click();
    await until("and back", async () => (await menu.getByRole("menuitemcheckbox", { name: "Scroll sync" }).getAttribute("aria-checked")) === sync);
    await page.keyboard.press("Escape");
    await menu.waitFor({ state: "hidden" });
    await audit("the sidebar");
    await scene(1).getByRole("button", { name: "Click to set scene color" }).click();
    await page.getByRole("dialog", { name: "Scene Color" }).waitFor();
    await audit("the colour picker");
    await page.keyboard.press("Escape");
    await scene(2).click({ button: "right" });
    await page.getByRole("dialog", { name: "Scene Color" }).waitFor();
    await audit("the context menu");
    await page.keyboard.press("Escape");
    await page.close();
  }
});
