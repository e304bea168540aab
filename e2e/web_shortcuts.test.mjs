// Web mode: the settings' Shortcuts tab. "Scene Heading" is rebound by recording a new key
// combination; the browser's reserved combinations and another action's binding are refused with
// their reason while the field goes on recording; the new binding formats the caret paragraph at
// once, the old one no longer does, and both survive a restart of penlore-web. The tab passes an
// axe-core audit in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { auditPage } from "./lib/axe.mjs";
import { onScreen } from "./lib/editor_state.mjs";
import { storedPreferences, until } from "./lib/waiting.mjs";
import { whenIdle } from "./lib/web_page.mjs";
import { makeHome } from "./lib/web_server.mjs";
import { webSuite } from "./lib/web_suite.mjs";
import { chooseTheme, openWorkspace } from "./lib/workspace.mjs";

const web = webSuite({ startServer: true });

async function openShortcutsTab(page) {
  await page.getByRole("button", { name: "Settings", exact: true }).click();
  await page.getByRole("tab", { name: "Shortcuts" }).click();
  await page.getByRole("heading", { name: "Keyboard Shortcuts" }).waitFor();
  return page.getByRole("tabpanel", { name: "Shortcuts" });
}

const field = (panel, label) => panel.getByRole("textbox", { name: label, exact: true });

/** Back to the first-run sample script (leaving for the settings closed it). */
async function openSample(page) {
  await page.getByRole("treegrid").getByRole("row", { name: "Untitled Screenplay", exact: true }).click();
  await page.waitForFunction(() => document.querySelectorAll(".pl-editor > .pl-block").length > 0, null, { timeout: 20000 });
}

/** Clicks into the first action paragraph on screen and answers its index. */
async function caretInAction(page) {
  const blocks = await onScreen(page);
  const index = blocks.findIndex((b) => b.type === "action" && b.text.length > 3);
  assert.ok(index >= 0, "the sample has an action paragraph");
  await page.locator(".pl-editor > .pl-block").nth(index).click({ position: { x: 10, y: 5 } });
  await whenIdle(page);
  return index;
}

async function typeAt(page, index) {
  await whenIdle(page);
  return (await onScreen(page))[index].type;
}

test("rebinding Scene Heading: refusals, the new key in the editor, and after a restart", { skip: web.skip }, async () => {
  let { page, errors } = await openWorkspace(web.browser, web.server.url);
  let panel = await openShortcutsTab(page);

  // The information box, the four sections in order, the defaults as Linux-less web mode shows them.
  for (const line of ["To change a shortcut:", "Click on it and press your desired key combination.", "To clear a shortcut:",
    "Click it and press Backspace or Delete.", "To cancel:", "Press Escape."]) {
    await panel.getByText(line, { exact: true }).waitFor();
  }
  assert.deepEqual(await panel.getByRole("heading", { level: 3 }).allTextContents(),
    ["Project & Scripts", "Interface & Layout", "Script Formatting", "Text Formatting"]);
  const heading = field(panel, "Scene Heading");
  assert.equal(await heading.inputValue(), "Alt+1");
  assert.equal(await field(panel, "New Project").inputValue(), "Ctrl+Alt+Shift+P");
  assert.equal(await field(panel, "Scroll Sync").inputValue(), "Not set");

  for (const theme of ["light", "dark"]) {
    if (theme === "dark") await chooseTheme(page, "en", "dark");
    await until(`the ${theme} theme`, () => page.evaluate((t) => document.documentElement.classList.contains("dark") === (t === "dark"), theme));
    assert.deepEqual(await auditPage(page), [], `the shortcuts tab in the ${theme} theme`);
  }

  // Recording: Escape leaves things as they were.
  await heading.click();
  await until("recording", async () => (await heading.inputValue()) === "Press keys...");
  await page.keyboard.press("Escape");
  await until("cancelled", async () => (await heading.inputValue()) === "Alt+1");

  // A browser's own combination and Focus Mode's are refused, and the field keeps recording.
  await heading.click();
  await page.keyboard.press("Control+T");
  await panel.getByText("This shortcut is reserved by the browser", { exact: true }).waitFor();
  assert.equal(await heading.inputValue(), "Ctrl+T");
  assert.equal(await heading.getAttribute("aria-invalid"), "true");
  await page.keyboard.press("Control+Alt+Shift+F");
  await panel.getByText('Already used by "Focus Mode"', { exact: true }).waitFor();
  assert.equal(await panel.getByText("This shortcut is reserved by the browser").count(), 0);
  assert.equal(await heading.inputValue(), "Ctrl+Alt+Shift+F");
  // Focus Mode did not turn on: the press was the field's.
  assert.equal((await storedPreferences(web.home.dataDir))?.focusModeEnabled ?? false, false);

  // A modifier alone waits; then Alt+H is free and is stored.
  await page.keyboard.down("Alt");
  await page.keyboard.press("H");
  await page.keyboard.up("Alt");
  await until("stored", async () => (await heading.inputValue()) === "Alt+H");
  assert.equal(await panel.getByText(/Already used by/).count(), 0, "the mark is cleared");
  await until("kept with the preferences", () => {
    const stored = storedPreferences(web.home.dataDir)?.keyboardShortcuts;
    return stored && JSON.parse(stored).formatHeading?.key === "h";
  });
  assert.deepEqual(JSON.parse(storedPreferences(web.home.dataDir).keyboardShortcuts).formatHeading, { key: "h", modifiers: ["alt"], enabled: true });

  // A global action rebound: its tooltip follows at once, the old combination does nothing, the
  // new one opens the new-project dialog.
  const newProject = field(panel, "New Project");
  await newProject.click();
  await page.keyboard.press("Control+Alt+Shift+J");
  await until("New Project stored", async () => (await newProject.inputValue()) === "Ctrl+Alt+Shift+J");
  await page.getByRole("button", { name: "Create new project" }).hover();
  await until("the tooltip", async () => (await page.getByRole("tooltip").textContent())?.trim() === "Create new projectCtrl+Alt+Shift+J");
  await page.mouse.move(0, 0);
  await page.keyboard.press("Control+Alt+Shift+P");
  await whenIdle(page);
  assert.equal(await page.getByRole("dialog").count(), 0, "the old combination opens nothing");
  await page.keyboard.press("Control+Alt+Shift+J");
  const dialog = page.getByRole("dialog");
  await dialog.waitFor();
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "hidden" });

  // By keyboard: Enter on a field records, Backspace clears; the cleared combination does nothing.
  const focusMode = field(panel, "Focus Mode");
  await focusMode.focus();
  await page.keyboard.press("Enter");
  await until("recording by keyboard", async () => (await focusMode.inputValue()) === "Press keys...");
  await page.keyboard.press("Backspace");
  await until("cleared", async () => (await focusMode.inputValue()) === "Not set");
  await page.keyboard.press("Control+Alt+Shift+F");
  await whenIdle(page);
  await until("Focus Mode's binding stored as unset", () => {
    const stored = storedPreferences(web.home.dataDir)?.keyboardShortcuts;
    return stored && JSON.parse(stored).toggleFocusMode?.enabled === false;
  });
  assert.equal(storedPreferences(web.home.dataDir).focusModeEnabled ?? false, false, "the cleared combination triggers nothing");

  // In the editor at once: the old combination does nothing, the new one makes a scene heading.
  await openSample(page);
  let index = await caretInAction(page);
  await page.keyboard.press("Alt+1");
  assert.equal(await typeAt(page, index), "action", "Alt+1 is no longer bound");
  await page.keyboard.press("Alt+H");
  await until("a scene heading", async () => (await typeAt(page, index)) === "heading");
  await page.keyboard.press("Alt+3");
  await until("back to action", async () => (await typeAt(page, index)) === "action");
  assert.deepEqual(errors, []);
  await page.close();

  // A restart of penlore-web keeps the binding.
  await web.start();
  ({ page, errors } = await openWorkspace(web.browser, web.server.url));
  index = await caretInAction(page);
  await page.keyboard.press("Alt+H");
  await until("a scene heading after the restart", async () => (await typeAt(page, index)) === "heading");
  await page.keyboard.press("Alt+3");
  panel = await openShortcutsTab(page);
  assert.equal(await field(panel, "Scene Heading").inputValue(), "Alt+H");

  // Reset to default, and Reset All after its question.
  await panel.locator(".pl-shortcut-row", { has: page.getByRole("textbox", { name: "Scene Heading", exact: true }) })
    .getByRole("button", { name: "Reset to default" }).click();
  await until("Alt+1 again", async () => (await field(panel, "Scene Heading").inputValue()) === "Alt+1");
  await field(panel, "Scroll Sync").click();
  await page.keyboard.press("Alt+S");
  await until("Scroll Sync bound", async () => (await field(panel, "Scroll Sync").inputValue()) === "Alt+S");
  await panel.getByRole("button", { name: "Reset All to Defaults" }).click();
  const question = page.getByRole("alertdialog", { name: "Reset All to Defaults" });
  await question.getByText("Are you sure you want to reset all shortcuts to defaults?").waitFor();
  assert.deepEqual(await auditPage(page), [], "the question in the dark theme");
  await question.getByRole("button", { name: "Confirm" }).click();
  await until("Scroll Sync unset", async () => (await field(panel, "Scroll Sync").inputValue()) === "Not set");
  assert.equal(await field(panel, "Focus Mode").inputValue(), "Ctrl+Alt+Shift+F");
  await until("the defaults stored", () => {
    const map = JSON.parse(storedPreferences(web.home.dataDir)?.keyboardShortcuts ?? "{}");
    return map.toggleScrollSync?.enabled === false && map.formatHeading?.key === "1" && map.createProject?.key === "p" &&
      map.toggleFocusMode?.key === "f";
  });
  assert.deepEqual(errors, []);
  await page.close();
});

// The global dispatcher as the core decides it: pressed from the editor, the toggles and the
// minimal layout change the stored preferences; New Script opens its dialog offering the open
// script's project (not the first by name); without projects it opens nothing and the core
// says why. The tab list names each tab and describes it.
test("global shortcuts from the editor, the new-script dialog's project, and the refusal without projects", { skip: web.skip }, async () => {
  web.home.remove();
  web.home = makeHome();
  await web.start();
  const { page, errors } = await openWorkspace(web.browser, web.server.url);
  const logged = (line) => web.server.output().split("\n").some((l) => l.trim() === line);
  const prefs = () => storedPreferences(web.home.dataDir) ?? {};

  await page.getByRole("button", { name: "Settings", exact: true }).click();
  const descriptions = { Editor: "Editor behavior and formatting", Backup: "Export and import your data", Shortcuts: "Customize keyboard shortcuts" };
  for (const [name, description] of Object.entries(descriptions)) {
    const tab = page.getByRole("tab", { name, exact: true });
    await tab.waitFor();
    assert.equal(await tab.evaluate((e) => document.getElementById(e.getAttribute("aria-describedby"))?.textContent), description);
    await tab.getByText(description, { exact: true }).waitFor();
  }
  assert.deepEqual(await auditPage(page), [], "the settings view with its tab descriptions");

  // Scroll Sync has no binding at first; one recorded works from the editor, and is gone after a reset.
  let panel = await openShortcutsTab(page);
  await field(panel, "Scroll Sync").click();
  await page.keyboard.press("Alt+S");
  await until("Scroll Sync bound", async () => (await field(panel, "Scroll Sync").inputValue()) === "Alt+S");
  await until("kept with the preferences", () => JSON.parse(prefs().keyboardShortcuts ?? "{}").toggleScrollSync?.key === "s");

  // A project whose name sorts first; the open script stays in the sample project.
  await page.keyboard.press("Control+Alt+Shift+P");
  const newProject = page.getByRole("dialog", { name: "Create New Project" });
  await newProject.getByRole("textbox", { name: "Project Name" }).fill("Aardvark Notes");
  await newProject.getByRole("button", { name: "Create Project" }).click();
  await newProject.waitFor({ state: "hidden" });
  await openSample(page);
  await caretInAction(page);

  const toggles = [["F", "focusModeEnabled"], ["G", "paginationEnabled"], ["M", "commentingModeEnabled"], ["O", "outlineVisible"]];
  for (const [key, field] of toggles) {
    const before = prefs()[field];
    await page.keyboard.press(`Control+Alt+Shift+${key}`);
    await until(`${field} flipped from the editor`, () => prefs()[field] === !before);
    await page.keyboard.press(`Control+Alt+Shift+${key}`);
    await until(`${field} back`, () => prefs()[field] === before);
  }
  const scrollSync = prefs().scrollSyncEnabled;
  await page.keyboard.press("Alt+S");
  await until("scroll sync flipped by its new binding", () => prefs().scrollSyncEnabled === !scrollSync);
  panel = await openShortcutsTab(page);
  await panel.locator(".pl-shortcut-row", { has: page.getByRole("textbox", { name: "Scroll Sync", exact: true }) })
    .getByRole("button", { name: "Reset to default" }).click();
  await until("Scroll Sync unset again", async () => (await field(panel, "Scroll Sync").inputValue()) === "Not set");
  await openSample(page);
  await caretInAction(page);
  await page.keyboard.press("Alt+S");
  // A press the core hears after it: had Alt+S run, its write would be there first.
  await page.keyboard.press("Control+Alt+Shift+F");
  await until("focus mode on", () => prefs().focusModeEnabled === true);
  assert.equal(prefs().scrollSyncEnabled, !scrollSync, "the reset binding triggers nothing");
  await page.keyboard.press("Control+Alt+Shift+F");
  await until("focus mode off", () => prefs().focusModeEnabled === false);

  await page.keyboard.press("Control+Alt+Shift+E");
  await until("both sidebars hidden", () => prefs().showMainSidebar === false && prefs().showSceneSidebar === false);
  await page.keyboard.press("Control+Alt+Shift+E");
  await until("both sidebars shown", () => prefs().showMainSidebar === true && prefs().showSceneSidebar === true);

  await page.keyboard.press("Control+Alt+Shift+N");
  const newScript = page.getByRole("dialog", { name: "Create New Script" });
  await newScript.waitFor();
  await until("the open script's project offered", async () => (await newScript.getByRole("button", { name: /Project/ }).textContent()).includes("Your First Project"));
  await page.keyboard.press("Escape");
  await newScript.waitFor({ state: "hidden" });
  await until("the core logged it", () => logged("[Shortcuts] Global action triggered: createScript"));

  // Without any project the shortcut opens nothing, and the core says why.
  const projects = await page.evaluate(() => window.__penlore.stores.get("ProjectsStore", "privateProjects"));
  for (const { id } of projects) await page.evaluate((projectId) => window.__penlore.api.projectsDeleteProject(projectId, true), id);
  await until("no projects left", async () => (await page.evaluate(() => window.__penlore.stores.get("ProjectsStore", "privateProjects"))).length === 0);
  await page.keyboard.press("Control+Alt+Shift+N");
  await until("the refusal logged", () => logged("[Shortcuts] Global action createScript not executed: No projects available"));
  assert.equal(await page.getByRole("dialog").count(), 0, "no dialog opened");
  assert.deepEqual(errors, []);
  await page.close();
});
