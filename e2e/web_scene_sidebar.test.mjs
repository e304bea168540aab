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
  const list = opened.page.getByRole("grid", { name: "Scene list" });
  await list.getByRole("row").first().waitFor({ timeout: 20000 });
  return { ...opened, list, scene: (n) => list.getByRole("row", { name: new RegExp(`^Scene ${n}: `) }) };
}

/** The scene headings of the script as the core holds it, in order. */
const headings = async (page) => (await documentBlocks(page)).filter(([type]) => type === "heading").map(([, text]) => text);
/** The scene rows' names, in the order they are drawn. */
const sceneRows = (list) => list.getByRole("row").evaluateAll((rows) =>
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

  // Keyboard: the grid is one tab stop; Down walks the rows, Right reaches a row's strip, its
  // assistant button, then its handle, where Enter starts, Up walks the places, Enter drops.
  await scene(1).focus();
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowRight");
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("aria-label")), "Click to set scene color");
  await page.keyboard.press("ArrowRight");
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("aria-label")), "Regenerate with AI");
  await page.keyboard.press("ArrowRight");
  const keyHandle = scene(3).getByRole("button", { name: /^Move Scene 3: / });
  assert.equal(await keyHandle.evaluate((e) => e === document.activeElement), true, "the handle has the focus");
  // Escape gives a drag up, with the focus back on its row.
  await page.keyboard.press("Enter");
  await until("the drag is said", async () => (await liveText(page)).startsWith("Dragging Scene 3: "));
  await page.keyboard.press("Escape");
  await until("the cancel is said", async () => (await liveText(page)).startsWith("Drag cancelled. Scene 3: "));
  await until("the focus back on the row", () => page.evaluate(() => document.activeElement?.getAttribute("role") === "row" &&
    document.activeElement.getAttribute("aria-label").startsWith("Scene 3: ")));
  for (let stop = 0; stop < 3; stop++) await page.keyboard.press("ArrowRight");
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
  assert.match(await page.evaluate(() => document.activeElement?.closest("[role=row]")?.getAttribute("aria-label") ?? ""), /ANYWHERE/i);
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
  const heading = page.locator(`.pl-editor > [data-key="${key}"]`);
  assert.equal(await heading.getAttribute("data-scene-number"), "4");
  const label = await heading.evaluate((e) => {
    const style = getComputedStyle(e, "::before");
    return { content: style.content, select: style.userSelect, pointer: style.pointerEvents, weight: style.fontWeight };
  });
  assert.deepEqual(label, { content: '"4" / ""', select: "none", pointer: "none", weight: "400" });
  assert.ok(!(await heading.textContent()).startsWith("4"), "the number is not in the heading's text");
  assert.deepEqual(errors, []);
  await page.close();
});

/** Sets a check item of the header menu to `on` (each press is one switch of the UI store). */
async function setSwitch(page, name, on) {
  await page.getByRole("button", { name: "Scene list options" }).click();
  const item = page.getByRole("menu").getByRole("menuitemcheckbox", { name });
  if ((await item.getAttribute("aria-checked")) !== String(on)) {
    await item.click();
    await until(`${name} is ${on}`, async () => (await item.getAttribute("aria-checked")) === String(on));
  }
  await page.keyboard.press("Escape");
  await page.getByRole("menu").waitFor({ state: "hidden" });
}

test("scroll sync follows the caret in the list; outline entries are listed, coloured and pinned above the editor", { skip: web.skip }, async () => {
  await web.start();
  const { page, errors, list, scene } = await open();
  const active = () => list.locator("[data-active]").evaluateAll((rows) => rows.map((r) => r.getAttribute("aria-label")));
  await setSwitch(page, "Scroll sync", true);
  await page.locator(".pl-editor").click();
  await page.keyboard.press("Control+End");
  const count = await list.locator(".pl-scene-row").count();
  await until("the last scene is the active one", async () => (await active()).length === 1 && (await active())[0].startsWith(`Scene ${count}: `));
  // Scrolled into view in the list, which is taller than the sidebar.
  await until("the active row is in view", () => page.evaluate(() => {
    const row = document.querySelector(".pl-scene-row[data-active]");
    const body = document.querySelector(".pl-scenes-body");
    const a = row.getBoundingClientRect();
    const b = body.getBoundingClientRect();
    return a.top >= b.top - 1 && a.bottom <= b.bottom + 1;
  }));
  await setSwitch(page, "Scroll sync", false);
  await until("no row is highlighted", async () => (await active()).length === 0);

  // An act heading above the first scene, then listed once outlines are shown.
  await page.locator(".pl-editor").click();
  await page.keyboard.press("Control+Home");
  await page.keyboard.press("Enter");
  await page.keyboard.press("ArrowUp");
  await page.keyboard.type("Act One");
  await page.keyboard.press("Alt+Shift+1");
  await whenIdle(page);
  await setSwitch(page, "Show outlines", true);
  const outline = list.getByRole("row", { name: /^Outline level 1: .*Act One/ });
  await outline.waitFor({ timeout: 20000 });
  assert.equal(await outline.locator(".pl-outline-marks").textContent(), "#");
  assert.equal(await outline.getByRole("button", { name: /^Move / }).count(), 0, "an outline row has no drag handle");
  // Its picker names every colour; choosing one colours the heading in the editor.
  await outline.getByRole("button", { name: "Click to set outline color" }).click();
  const picker = page.getByRole("dialog", { name: "Outline Color" });
  await picker.getByRole("button", { name: "No color" }).hover();
  await until("the no-colour button's tooltip", async () => (await page.getByRole("tooltip").textContent().catch(() => "")) === "No color");
  await picker.getByRole("button", { name: "Green" }).click();
  await picker.waitFor({ state: "hidden" });
  const headingEl = page.locator(".pl-editor > .pl-outline-1").first();
  await until("the heading's bar is green", async () => /rgb\(3[34], 19[67], 9[34]\)/.test(await headingEl.evaluate((e) => getComputedStyle(e).boxShadow)));

  // Scrolled past, the heading is pinned at the top; a click brings it back 32 px below the top.
  const pinned = page.locator(".pl-pinned-outline");
  assert.equal(await pinned.isVisible(), false, "nothing pinned before the heading is passed");
  await page.locator(".pl-editor-scroller").evaluate((s) => { s.scrollTop = 3000; });
  await until("the heading is pinned", async () => (await pinned.isVisible()) && /Act One/.test(await pinned.textContent()));
  assert.match(await pinned.evaluate((e) => getComputedStyle(e).boxShadow), /rgb\(3[34], 19[67], 9[34]\)/);
  await pinned.click();
  await until("the heading stands 32 px below the top", () => page.evaluate(() => {
    const heading = document.querySelector(".pl-editor > .pl-outline-1");
    const scroller = document.querySelector(".pl-editor-scroller");
    return !!heading && Math.abs(heading.getBoundingClientRect().top - scroller.getBoundingClientRect().top - 32) < 3;
  }));
  await until("nothing is pinned once it shows", async () => !(await pinned.isVisible()));
  assert.ok(scene(1));
  assert.deepEqual(errors, []);
  await page.close();
});

test("the narrow layout opens the sidebar in a drawer from its header", { skip: web.skip }, async () => {
  await web.start();
  const { page } = await openWorkspace(web.browser, web.server.url);
  await page.setViewportSize({ width: 600, height: 800 });
  await page.getByRole("button", { name: "Open scenes" }).click();
  // Off the drawer's buttons: a tooltip opened under a still pointer would take the Escape below.
  await page.mouse.move(5, 400);
  const drawer = page.getByRole("dialog", { name: "Scenes" });
  await drawer.getByRole("heading", { name: "Scenes" }).waitFor();
  await drawer.getByRole("grid", { name: "Scene list" }).getByRole("row").first().waitFor({ timeout: 20000 });
  assert.match(await drawer.locator(".pl-scenes-footer").textContent(), /^\d+ scenes$/);
  assert.deepEqual(await auditPage(page), []);
  // The pointer left resting on the header's menu button after opening would show its tooltip,
  // which Escape closes first.
  await page.mouse.move(5, 795);
  await drawer.focus();
  await page.keyboard.press("Escape");
  await drawer.waitFor({ state: "hidden" });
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
