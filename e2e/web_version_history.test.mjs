// Web mode end to end: the Version History panel beside the script. A named snapshot is taken,
// the text is changed, and the snapshot is restored: the text comes back in the editor and a
// snapshot of the changed text heads the list. The panel and its dialog pass an axe audit in both
// themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { auditPage } from "./lib/axe.mjs";
import { until } from "./lib/waiting.mjs";
import { documentBlocks, whenIdle } from "./lib/web_page.mjs";
import { openWorkspace, text } from "./lib/workspace.mjs";
import { webSuite } from "./lib/web_suite.mjs";

const web = webSuite();
const en = (path) => text("en", path);
const LINE = "A gull lands on the railing.";

const panel = (page) => page.getByRole("complementary", { name: en("historyPanel.title") });
const entries = (page) => panel(page).getByRole("listitem");
const entryTitles = (page) => panel(page).locator(".pl-history-title").allTextContents();

async function openPanel(page) {
  await page.getByRole("button", { name: en("scriptToolbar.history.tooltip"), exact: true }).click();
  await panel(page).waitFor();
}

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

  // A named snapshot.
  await panel(page).getByRole("button", { name: en("historyPanel.tooltip.createSnapshot"), exact: true }).click();
  const dialog = page.getByRole("dialog", { name: en("historyPanel.dialogs.createSnapshot.title") });
  await dialog.waitFor();
  assert.ok((await dialog.innerText()).includes(en("historyPanel.dialogs.createSnapshot.description")));
  await audit(page, "the Create Snapshot dialog");
  await dialog.getByRole("textbox", { name: en("historyPanel.dialogs.createSnapshot.placeholder") }).fill("Before the gull");
  await dialog.getByRole("button", { name: en("historyPanel.dialogs.createSnapshot.createButton") }).click();
  const created = await core.answer("versions.createSnapshot", (p) => p.title === "Before the gull");
  assert.equal(created.result.title, "Before the gull");
  await dialog.waitFor({ state: "hidden" });
  await page.getByText(en("toasts.history.snapshotCreated")).waitFor();
  await until("the snapshot listed", async () => (await entryTitles(page))[0] === "Before the gull");
  assert.equal(await entries(page).first().getAttribute("aria-current"), "true");

  // The text changes.
  await page.locator(".pl-editor").click();
  await page.keyboard.press("Control+End");
  await page.keyboard.press("Enter");
  await page.keyboard.type(LINE);
  await whenIdle(page);
  assert.ok(await hasLine(page));

  // Restored from the entry's menu, after its question.
  await entries(page).first().getByRole("button", { name: en("historyPanel.entry.actions") }).click();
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
  await audit(page, "the panel with versions");
  assert.deepEqual(errors, []);
  await page.close();
});
