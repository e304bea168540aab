// Web mode end to end: the Version History panel beside the script. A named snapshot is taken,
// the text is changed, and the snapshot is restored: the text comes back in the editor with the
// caret the snapshot kept, brought into sight, and a snapshot of the changed text heads the list;
// the toolbar's History button counts the versions. In the narrow layout the History button opens
// the panel in a drawer. The panel, its dialog and the drawer pass an axe audit in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { auditPage } from "./lib/axe.mjs";
import { until } from "./lib/waiting.mjs";
import { editorMismatch } from "./lib/editor_state.mjs";
import { documentBlocks, whenIdle } from "./lib/web_page.mjs";
import { openWorkspace, text } from "./lib/workspace.mjs";
import { webSuite } from "./lib/web_suite.mjs";

const web = webSuite();
const en = (path) => text("en", path);
const LINE = "A gull lands on the railing.";

const panel = (page) => page.getByRole("complementary", { name: en("historyPanel.title") });
const entries = (page) => panel(page).getByRole("listitem");
// The versions taken by hand, newest first: the edits of the story also bring automatic versions
// (the first typing in a script without versions is a large edit), listed with their "Auto" badge.
const entryTitles = (page) =>
  panel(page).getByRole("listitem").evaluateAll((items, auto) => items
    .filter((item) => ![...item.querySelectorAll(".pl-history-badge")].some((b) => b.textContent === auto))
    .map((item) => item.querySelector(".pl-history-title").textContent), en("historyPanel.autoSaveBadge"));
const entry = (page, title) => entries(page).filter({ has: page.locator(".pl-history-title", { hasText: new RegExp(`^${title}$`) }) });
/** The badge and description the History button should show for the versions listed. */
const badgeFor = async (page) => {
  const n = await entries(page).count();
  return { shown: String(n), description: `${n} ${n === 1 ? "version" : "versions"}` };
};

const historyButton = (page) => page.getByRole("button", { name: en("scriptToolbar.history.tooltip"), exact: true });

async function openPanel(page) {
  await historyButton(page).click();
  await panel(page).waitFor();
}

/** The History button's badge as shown, and the count its description reads out. */
const badge = (page) =>
  historyButton(page).evaluate((button) => {
    const described = button.getAttribute("aria-describedby");
    return {
      shown: button.closest(".pl-history-toggle")?.querySelector(".pl-toolbar-badge")?.textContent ?? null,
      description: described ? document.getElementById(described)?.textContent ?? null : null,
    };
  });

/** The core's selection as [block index, offset] of its anchor and focus. */
const coreSelection = (page) =>
  page.evaluate(async () => {
    const snapshot = await window.__penloreEditor.stream.transport.snapshot();
    const at = (point) => [snapshot.blocks.findIndex((b) => b.key === point.key), point.offset];
    return { anchor: at(snapshot.selection.anchor), focus: at(snapshot.selection.focus) };
  });

/** Whether the block at `index` of the core's document is drawn inside the editor's viewport. */
const blockInSight = (page, index) =>
  page.evaluate(async (i) => {
    const editor = window.__penloreEditor;
    const snapshot = await editor.stream.transport.snapshot();
    const el = editor.view.element(snapshot.blocks[i].key);
    if (!el) return false;
    const box = el.getBoundingClientRect();
    const area = document.querySelector(".pl-editor-scroller").getBoundingClientRect();
    return box.top >= area.top && box.bottom <= area.bottom;
  }, index);

async function audit(page, what) {
  for (const theme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme: theme });
    await page.waitForFunction((dark) => document.documentElement.classList.contains("dark") === dark, theme === "dark");
    assert.deepEqual(await auditPage(page), [], `${what}, ${theme} theme`);
  }
}

const hasLine = async (page) => (await documentBlocks(page)).some(([, t]) => t.includes(LINE));

test("a snapshot is taken, the text changed and the snapshot restored", { skip: web.skip, timeout: 120000 }, async () => {
  const server = await web.start();
  const { page, errors, core } = await openWorkspace(web.browser, server.url);
  await openPanel(page);
  await audit(page, "the panel without versions");
  assert.equal(await panel(page).getByRole("heading", { name: en("historyPanel.title") }).count(), 1);
  await panel(page).getByText(en("toasts.history.noVersionsYet")).waitFor();

  assert.deepEqual(await badge(page), { shown: null, description: null }, "no versions, no badge");

  // A named snapshot, taken with the last four characters of the script selected.
  await page.locator(".pl-editor").click();
  await page.keyboard.press("Control+End");
  for (let i = 0; i < 4; i++) await page.keyboard.press("Shift+ArrowLeft");
  await whenIdle(page);
  const kept = await coreSelection(page);
  assert.equal(kept.anchor[1] - kept.focus[1], 4);
  await panel(page).getByRole("button", { name: en("historyPanel.tooltip.createSnapshot"), exact: true }).click();
  const dialog = page.getByRole("dialog", { name: en("historyPanel.dialogs.createSnapshot.title") });
  await dialog.waitFor();
  assert.ok((await dialog.innerText()).includes(en("historyPanel.dialogs.createSnapshot.description")));
  await audit(page, "the Create Snapshot dialog");
  await dialog.getByRole("textbox", { name: en("historyPanel.dialogs.createSnapshot.placeholder"), exact: true }).fill("Before the gull");
  await dialog.getByRole("button", { name: en("historyPanel.dialogs.createSnapshot.createButton") }).click();
  const created = await core.answer("versions.createSnapshot", (p) => p.title === "Before the gull");
  assert.equal(created.result.title, "Before the gull");
  await dialog.waitFor({ state: "hidden" });
  await page.getByText(en("toasts.history.snapshotCreated")).waitFor();
  await until("the snapshot listed", async () => (await entryTitles(page))[0] === "Before the gull");
  assert.equal(await entries(page).first().getAttribute("aria-current"), "true");
  await until("the badge counting one version", async () => (await badge(page)).shown === "1");
  assert.equal((await badge(page)).description, "1 version");

  // The text changes, and the writer goes back to the top.
  await page.locator(".pl-editor").click();
  await page.keyboard.press("Control+End");
  await page.keyboard.press("Enter");
  await page.keyboard.type(LINE);
  await page.keyboard.press("Control+Home");
  await whenIdle(page);
  assert.ok(await hasLine(page));
  await until("the top of the script in sight", () => blockInSight(page, 0));
  assert.equal(await blockInSight(page, kept.focus[0]), false, "the kept caret's block is pages away");

  // Restored from the entry's menu, after its question.
  await entry(page, "Before the gull").getByRole("button", { name: en("historyPanel.entry.actions") }).click();
  await page.getByRole("menuitem", { name: en("historyPanel.actions.restore") }).click();
  const question = page.getByRole("alertdialog", { name: en("historyPanel.dialogs.restoreVersion.title") });
  await question.waitFor();
  assert.ok((await question.innerText()).includes(en("historyPanel.dialogs.restoreVersion.description")));
  await audit(page, "the Restore Version question");
  await question.getByRole("button", { name: en("historyPanel.dialogs.restoreVersion.restoreButton") }).click();
  const restored = await core.answer("versions.restore", (p) => p.versionId === created.result.id);
  assert.equal(restored.result, true);
  await page.getByText(`${en("toasts.history.restoredTo")}Before the gull"`).waitFor();
  await until("the text restored", async () => !(await hasLine(page)));
  // The changed text was kept first, as a snapshot of its own.
  await until("the backup listed", async () => (await entryTitles(page)).join("|") === "Autosave|Before the gull");
  // The editor is back at the snapshot's caret, which is in sight, and the page shows what the core holds.
  assert.deepEqual(await coreSelection(page), kept);
  await until("the restored caret in sight", () => blockInSight(page, kept.focus[0]));
  assert.deepEqual(await editorMismatch(page), []);
  await until("the badge counting the versions", async () => JSON.stringify(await badge(page)) === JSON.stringify(await badgeFor(page)));
  await audit(page, "the panel with versions");

  // The backup is renamed (never to a blank name) and deleted, each after its dialog.
  const actions = async (title, kind) => {
    await entry(page, title).getByRole("button", { name: en("historyPanel.entry.actions") }).click();
    await page.getByRole("menuitem", { name: en(`historyPanel.actions.${kind}`) }).click();
  };
  await actions("Autosave", "rename");
  const rename = page.getByRole("dialog", { name: en("historyPanel.dialogs.renameVersion.title") });
  assert.ok((await rename.innerText()).includes(en("historyPanel.dialogs.renameVersion.description")));
  const field = rename.getByRole("textbox", { name: en("historyPanel.dialogs.renameVersion.placeholder"), exact: true });
  assert.equal(await field.inputValue(), "Autosave");
  const save = rename.getByRole("button", { name: en("historyPanel.dialogs.renameVersion.saveButton") });
  await field.fill("   ");
  assert.equal(await save.isDisabled(), true, "Save is disabled while the name is blank");
  await field.fill("Table read");
  await save.click();
  await page.getByText(en("toasts.history.versionRenamed")).waitFor();
  await until("the new name listed", async () => (await entryTitles(page))[0] === "Table read");
  await actions("Table read", "delete");
  const remove = page.getByRole("alertdialog", { name: en("historyPanel.dialogs.deleteVersion.title") });
  assert.ok((await remove.innerText()).includes(en("historyPanel.dialogs.deleteVersion.description")));
  await remove.getByRole("button", { name: en("historyPanel.dialogs.deleteVersion.deleteButton") }).click();
  await page.getByText(en("toasts.history.versionDeleted")).waitFor();
  await until("the version gone", async () => (await entryTitles(page)).join("|") === "Before the gull");
  await until("the badge following the list", async () => JSON.stringify(await badge(page)) === JSON.stringify(await badgeFor(page)));
  assert.deepEqual(errors, []);
  await page.close();
});

test("the narrow layout's History button opens the panel in a drawer", { skip: web.skip, timeout: 120000 }, async () => {
  const server = web.server ?? (await web.start());
  const { page, errors, core } = await openWorkspace(web.browser, server.url);
  await page.setViewportSize({ width: 500, height: 800 });
  await page.getByRole("button", { name: en("mobile.openNavigation") }).waitFor();
  await historyButton(page).click();
  // Off the drawer's buttons: a tooltip opened under a still pointer would take the Escape below.
  await page.mouse.move(5, 400);
  const drawer = page.getByRole("dialog", { name: en("historyPanel.title") });
  await drawer.waitFor();
  await drawer.getByRole("heading", { name: en("historyPanel.title") }).waitFor();
  // The versions of the first test are listed, and their actions work from the drawer.
  await until("the versions listed", async () => (await drawer.locator(".pl-history-title").count()) > 0);
  await audit(page, "the history drawer");
  await drawer.getByRole("button", { name: en("historyPanel.tooltip.createSnapshot"), exact: true }).click();
  const dialog = page.getByRole("dialog", { name: en("historyPanel.dialogs.createSnapshot.title") });
  await dialog.getByRole("button", { name: en("historyPanel.dialogs.createSnapshot.createButton") }).click();
  const created = await core.answer("versions.createSnapshot");
  await dialog.waitFor({ state: "hidden" });
  // Automatic versions of the first test's edits may come after it: it is listed, not always first.
  await until("the new snapshot listed", async () => (await drawer.locator(".pl-history-title").allTextContents()).includes(created.result.title));
  // Escape closes the drawer, and the button opens it again.
  await page.mouse.move(5, 400);
  await page.keyboard.press("Escape");
  await drawer.waitFor({ state: "hidden" });
  await historyButton(page).click();
  await page.mouse.move(5, 400);
  await drawer.waitFor();
  await page.keyboard.press("Escape");
  await drawer.waitFor({ state: "hidden" });
  assert.deepEqual(errors, []);
  await page.close();
});
