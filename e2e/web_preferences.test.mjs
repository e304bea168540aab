// Web mode: the font size from the formatting bar and focus mode from its shortcut are the
// writer's preferences: after a restart both are as they were.
import { test } from "node:test";
import assert from "node:assert/strict";
import { until } from "./lib/waiting.mjs";
import { openWorkspace } from "./lib/workspace.mjs";
import { webSuite } from "./lib/web_suite.mjs";

const web = webSuite();

const editorState = (page) => page.evaluate(() => {
  const editor = document.querySelector(".pl-editor");
  return { fontSize: getComputedStyle(editor).fontSize, focusMode: editor.classList.contains("pl-focus-mode") };
});

test("font size and focus mode survive a restart", { skip: web.skip }, async () => {
  await web.start();
  let { page, errors } = await openWorkspace(web.browser, web.server.url);
  assert.deepEqual(await editorState(page), { fontSize: "16px", focusMode: false });
  await page.getByRole("button", { name: "Increase Font Size (16px)" }).click();
  await page.getByRole("button", { name: "Increase Font Size (17px)" }).click();
  await page.getByRole("button", { name: "Decrease Font Size (18px)" }).waitFor();
  await page.locator(".pl-editor").click();
  await page.keyboard.press("Control+Alt+Shift+F");
  await page.waitForFunction(() => document.querySelector(".pl-editor").classList.contains("pl-focus-mode"));
  assert.deepEqual(await editorState(page), { fontSize: "18px", focusMode: true });
  assert.deepEqual(errors, []);
  await page.close();

  await web.start();
  ({ page, errors } = await openWorkspace(web.browser, web.server.url));
  await page.getByRole("button", { name: "Increase Font Size (18px)" }).waitFor();
  assert.deepEqual(await editorState(page), { fontSize: "18px", focusMode: true });
  assert.deepEqual(errors, []);
  await page.close();
});

// A binding of the writer's own is the core's: stored with the preferences, shown in the
// tooltip at once and after a restart, and matched by the page from the mirror.
test("a changed binding works, shows and survives a restart; a reserved one is refused", { skip: web.skip }, async () => {
  await web.start();
  let { page, errors } = await openWorkspace(web.browser, web.server.url);
  const tooltip = async () => {
    await page.mouse.move(0, 0);
    await page.getByRole("button", { name: "Create new project" }).hover();
    return (await page.getByRole("tooltip").textContent()).trim();
  };
  // Asked of the core after the press: a dialog the press opened would be open by then.
  const dialogOpen = () => page.evaluate(async () => (await window.__penlore.api.appStores()).UIStore.showNewProjectDialog);
  // Chromium on Linux in web mode: the platform is "windows" (Ctrl), the key caps of a US layout.
  assert.equal(await tooltip(), "Create new projectCtrl+Alt+Shift+P");
  const update = (binding) => page.evaluate((b) => window.__penlore.api.shortcutsUpdateShortcut("createProject", b), binding);
  const reserved = await update({ key: "t", modifiers: ["ctrl"], enabled: true });
  assert.deepEqual(reserved, { stored: false, available: false, reserved: true, conflictWith: null });
  const taken = await update({ key: "f", modifiers: ["ctrl", "alt", "shift"], enabled: true });
  assert.equal(taken.conflictWith, "toggleFocusMode");
  assert.equal((await update({ key: "j", modifiers: ["alt", "shift"], enabled: true })).stored, true);
  assert.equal(await tooltip(), "Create new projectAlt+Shift+J");
  await page.locator(".pl-editor").click();
  await page.keyboard.press("Alt+Shift+J");
  await page.getByRole("dialog", { name: "Create New Project" }).waitFor();
  await page.keyboard.press("Escape");
  assert.deepEqual(errors, []);
  await page.close();

  await web.start();
  ({ page, errors } = await openWorkspace(web.browser, web.server.url));
  assert.equal(await tooltip(), "Create new projectAlt+Shift+J");
  await page.locator(".pl-editor").click();
  await page.keyboard.press("Control+Alt+Shift+P");
  assert.equal(await dialogOpen(), false, "the old combination does nothing");
  await page.keyboard.press("Alt+Shift+J");
  await page.getByRole("dialog", { name: "Create New Project" }).waitFor();
  assert.deepEqual(errors, []);
  await page.close();
});

// The sidebar's edge by keyboard: a named separator that one arrow press moves by a small step,
// stored with the preferences (the core keeps it within its bounds) and kept after a restart.
test("the sidebar's resize handle is named, moves by one step a press and its width survives a restart", { skip: web.skip }, async () => {
  await web.start();
  let { page, errors } = await openWorkspace(web.browser, web.server.url);
  const handle = page.getByRole("separator", { name: "Resize the sidebar" });
  const stored = () => page.evaluate(async () => (await window.__penlore.api.appStores()).UIStore.mainSidebarWidth);
  const before = await stored();
  await handle.focus();
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("ArrowRight");
  // Written 300 ms after the last change; two presses of 1 % each.
  await until(`the width ${before} + 2 stored`, async () => Math.abs((await stored()) - (before + 2)) <= 0.05, 5000);
  // Shift+arrow goes to the bound, and the core's bound holds.
  await page.keyboard.press("Shift+ArrowRight");
  const bound = await page.evaluate(async () => (await window.__penlore.api.appDefinitions()).uiBounds.mainSidebarWidth.max);
  await until(`the width at its bound ${bound}`, async () => Math.abs((await stored()) - bound) <= 0.05, 5000);
  assert.deepEqual(errors, []);
  await page.close();

  await web.start();
  ({ page, errors } = await openWorkspace(web.browser, web.server.url));
  assert.equal(Math.round(await page.evaluate(async () => (await window.__penlore.api.appStores()).UIStore.mainSidebarWidth)), bound);
  assert.equal(await page.getByRole("separator", { name: "Resize the sidebar" }).getAttribute("aria-valuenow"), String(bound));
  assert.deepEqual(errors, []);
  await page.close();
});
