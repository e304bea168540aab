// Web mode: the script toolbar's layout menu and the tooltips of the bars, as a writer uses
// them. The menu's four entries show and hide the sidebars ("Editor Only" checked exactly when
// both are hidden, choosing it hides both, un-checking it shows both, as its shortcut does),
// the menu is clean under axe in both themes, a tooltip shows its text and shortcut even for
// a pointer that comes straight from typing, the formatting bar's "Page Break" button is there
// only while the page view is on, and unlocked bars come and go with the pointer in their zones
// (held while a menu from them is open, shown for the keyboard).
import { test } from "node:test";
import assert from "node:assert/strict";
import { auditPage } from "./lib/axe.mjs";
import { until } from "./lib/waiting.mjs";
import { openWorkspace } from "./lib/workspace.mjs";
import { webSuite } from "./lib/web_suite.mjs";

const web = webSuite({ startServer: true });

/** The tooltip's text once the pointer rests on the button named `name`. */
async function tooltipOf(page, name) {
  await page.getByRole("button", { name, exact: true }).hover();
  const tooltip = page.getByRole("tooltip");
  await tooltip.waitFor({ timeout: 3000 }).catch(() => undefined);
  const shown = (await tooltip.count()) ? await tooltip.textContent() : "";
  // Off the bars again, so the next hover starts from the editor.
  await page.mouse.move(700, 450);
  await tooltip.waitFor({ state: "detached" });
  return shown;
}

const sidebars = async (page) => ({
  main: await page.locator("aside.pl-main-sidebar").count() === 1,
  scene: await page.getByRole("region", { name: "Scenes" }).count() === 1,
});

/** Opens the layout menu and reads its entries as { name: checked }. */
async function layoutMenu(page) {
  await page.getByRole("button", { name: "Change layout", exact: true }).click();
  const menu = page.getByRole("menu", { name: "Change layout" });
  await menu.waitFor();
  const entries = {};
  for (const item of await menu.getByRole("menuitemcheckbox").all()) {
    entries[(await item.textContent()).trim()] = (await item.getAttribute("aria-checked")) === "true";
  }
  return { menu, entries };
}

async function choose(page, entry, expected) {
  const { menu } = await layoutMenu(page);
  await menu.getByRole("menuitemcheckbox", { name: entry, exact: true }).click();
  await menu.waitFor({ state: "detached" });
  await until(`${entry}: sidebars ${JSON.stringify(expected)}`, async () => JSON.stringify(await sidebars(page)) === JSON.stringify(expected));
}

test("the layout menu shows and hides the sidebars, Editor Only hiding and showing both", { skip: web.skip }, async () => {
  const { page, errors } = await openWorkspace(web.browser, web.server.url);
  await page.getByRole("region", { name: "Scenes" }).waitFor({ timeout: 20000 });
  assert.deepEqual(await sidebars(page), { main: true, scene: true });

  const { menu, entries } = await layoutMenu(page);
  await menu.getByText("Panels", { exact: true }).waitFor();
  assert.deepEqual(entries, { "Lock Toolbars": true, "Main Sidebar": true, "Scene Sidebar": true, "Editor Only": false });
  for (const theme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme: theme });
    await page.waitForFunction((dark) => document.documentElement.classList.contains("dark") === dark, theme === "dark");
    assert.deepEqual(await auditPage(page), [], `layout menu, ${theme} theme`);
  }
  await page.emulateMedia({ colorScheme: "light" });
  await page.keyboard.press("Escape");
  await menu.waitFor({ state: "detached" });

  // One sidebar at a time; with both hidden, Editor Only is checked.
  await choose(page, "Scene Sidebar", { main: true, scene: false });
  assert.deepEqual((await layoutMenu(page)).entries, { "Lock Toolbars": true, "Main Sidebar": true, "Scene Sidebar": false, "Editor Only": false });
  await page.keyboard.press("Escape");
  await choose(page, "Main Sidebar", { main: false, scene: false });
  assert.deepEqual((await layoutMenu(page)).entries, { "Lock Toolbars": true, "Main Sidebar": false, "Scene Sidebar": false, "Editor Only": true });
  await page.keyboard.press("Escape");

  // Un-checking Editor Only shows both; choosing it with only one shown hides both.
  await choose(page, "Editor Only", { main: true, scene: true });
  await choose(page, "Scene Sidebar", { main: true, scene: false });
  await choose(page, "Editor Only", { main: false, scene: false });
  // The shortcut of the minimal layout does what the entry does.
  await page.locator(".pl-editor").click();
  await page.keyboard.press("Control+Alt+Shift+E");
  await until("both sidebars back", async () => JSON.stringify(await sidebars(page)) === JSON.stringify({ main: true, scene: true }));
  assert.deepEqual(errors, []);
  await page.close();
});

test("tooltips with their shortcuts, also straight after typing; Page Break only while the page view is on", { skip: web.skip }, async () => {
  const { page, errors } = await openWorkspace(web.browser, web.server.url);
  await page.getByRole("region", { name: "Scenes" }).waitFor({ timeout: 20000 });
  // The pointer comes onto each button straight from the editor, where the writer was typing.
  await page.locator(".pl-editor").click();
  await page.keyboard.press("End");
  await page.keyboard.type(" now");
  const cases = [
    ["Create new project", "Create new projectCtrl+Alt+Shift+P"],
    ["Search", "SearchCtrl+Shift+K"],
    ["Help", "Help"],
    ["Change layout", "Change layout"],
    ["Show Page Breaks", "Show Page BreaksCtrl+Alt+Shift+G"],
    ["Enable Focus Mode", "Enable Focus ModeCtrl+Alt+Shift+F"],
    ["More options", "More options"],
    ["Bold", "BoldCtrl+B"],
  ];
  for (const [name, expected] of cases) {
    await page.locator(".pl-editor").click();
    await page.keyboard.type("x");
    assert.equal(await tooltipOf(page, name), expected, `tooltip of ${name}`);
  }

  const pageBreak = page.getByRole("button", { name: "Page Break", exact: true });
  assert.equal(await pageBreak.count(), 0, "no Page Break button while the page view is off");
  await page.getByRole("button", { name: "Show Page Breaks", exact: true }).click();
  await pageBreak.waitFor();
  assert.equal((await pageBreak.textContent()).trim(), "Page Break");
  assert.equal(await tooltipOf(page, "Page Break"), "Insert Page BreakCtrl+Shift+Enter");
  await page.getByRole("button", { name: "Hide Page Breaks", exact: true }).click();
  await pageBreak.waitFor({ state: "detached" });
  assert.deepEqual(errors, []);
  await page.close();
});

test("unlocked bars hide when the pointer leaves their zone, stay while a menu is open, show for the keyboard", { skip: web.skip }, async () => {
  const { page, errors } = await openWorkspace(web.browser, web.server.url);
  await page.getByRole("region", { name: "Scenes" }).waitFor({ timeout: 20000 });
  const shown = (edge) => page.locator(`.pl-bar-zone-${edge}`).evaluate((zone) => getComputedStyle(zone.firstElementChild).opacity === "1");
  const becomes = (edge, visible) => until(`the ${edge} bar ${visible ? "shown" : "hidden"}`, async () => (await shown(edge)) === visible);
  const panel = await page.locator(".pl-editor-panel").boundingBox();
  const centre = () => page.mouse.move(panel.x + panel.width / 2, panel.y + panel.height / 2);

  // Unlocked with the mouse: the focus handed back to the menu's button does not hold the bar.
  const { menu } = await layoutMenu(page);
  await menu.getByRole("menuitemcheckbox", { name: "Lock Toolbars", exact: true }).click();
  await centre();
  await becomes("top", false);
  await becomes("bottom", false);

  // Each bar shows while the pointer is in its 48 px zone, and goes once it has left.
  await page.mouse.move(panel.x + panel.width / 2, panel.y + 20);
  await becomes("top", true);
  assert.equal(await shown("bottom"), false);
  await centre();
  await becomes("top", false);
  await page.mouse.move(panel.x + panel.width / 2, panel.y + panel.height - 20);
  await becomes("bottom", true);
  await centre();
  await becomes("bottom", false);

  // A menu opened from the toolbar holds it while open.
  await page.mouse.move(panel.x + panel.width / 2, panel.y + 20);
  await page.getByRole("button", { name: "More options", exact: true }).click();
  await page.getByRole("menu").waitFor();
  await centre();
  await page.getByRole("menuitem", { name: "Export as PDF (.pdf)" }).waitFor();
  assert.equal(await shown("top"), true, "held while the menu is open");
  // Closed by a press outside it, the menu lets the bar go.
  await page.mouse.click(panel.x + panel.width / 2, panel.y + panel.height / 2);
  await page.getByRole("menu").waitFor({ state: "detached" });
  await becomes("top", false);

  // The keyboard reaches the hidden toolbar: a key pressed on its button shows it.
  await page.getByRole("button", { name: "More options", exact: true }).focus();
  await page.keyboard.press("ArrowLeft");
  await becomes("top", true);
  await page.locator(".pl-editor").click();
  await becomes("top", false);

  // Locked again: both bars stay, wherever the pointer is.
  await page.mouse.move(panel.x + panel.width / 2, panel.y + 20);
  await becomes("top", true);
  await choose(page, "Lock Toolbars", { main: true, scene: true });
  await centre();
  await becomes("bottom", true);
  assert.equal(await shown("top"), true);
  assert.deepEqual(errors, []);
  await page.close();
});
