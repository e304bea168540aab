// Web mode: the settings' Backup tab. A first look shows the reminder and "Never"; the export
// writes a .penlore file into the server's download folder, hides the reminder and is toasted.
// A file of another type is refused by its name; the exported file is offered for import with
// Merge chosen, Replace shows its warning and renames the confirm button, and the merge is
// toasted with the reload advice. The tab and the import dialog pass axe in both themes. A
// backup carried to another data folder brings the same projects, scripts, contents, versions
// and comments, shown once the reload toast's "Reload" is pressed.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { auditPage } from "./lib/axe.mjs";
import { makeHome } from "./lib/web_server.mjs";
import { webSuite } from "./lib/web_suite.mjs";
import { until } from "./lib/waiting.mjs";
import { storedDocument } from "./lib/stored_document.mjs";
import { documentBlocks, whenIdle } from "./lib/web_page.mjs";
import { openWorkspace } from "./lib/workspace.mjs";

const web = webSuite();

const toast = (page, text) => page.locator(".pl-toast-title", { hasText: text });

async function reopen(colorScheme) {
  const page = await web.browser.newPage({ colorScheme });
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(web.server.url);
  await page.getByRole("tablist", { name: "Settings" }).waitFor();
  return { page, errors };
}

async function openBackupTab(page) {
  await page.getByRole("button", { name: "Settings", exact: true }).click();
  await page.getByRole("tab", { name: "Backup" }).click();
  const panel = page.getByRole("tabpanel", { name: "Backup" });
  await panel.getByRole("heading", { name: "Backups" }).waitFor();
  return panel;
}

/** Picks a file of that name and bytes through the tab's file chooser. */
async function pickBackup(page, panel, name, bytes) {
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), panel.getByRole("button", { name: "Select Backup File" }).click()]);
  await chooser.setFiles({ name, mimeType: "application/octet-stream", buffer: Buffer.from(bytes) });
}

test("exporting and importing a backup from the settings", { skip: web.skip, timeout: 120000 }, async () => {
  const downloads = join(web.home.root, "downloads");
  web.home.env.XDG_DOWNLOAD_DIR = downloads;
  await web.start();
  let backupName = "";
  let backupBytes = Buffer.alloc(0);

  for (const colorScheme of ["light", "dark"]) {
    // The second look opens on the settings view the first one left.
    const { page, errors } = colorScheme === "light" ? await openWorkspace(web.browser, web.server.url, { colorScheme }) : await reopen(colorScheme);
    const audit = async (what) => assert.deepEqual(await auditPage(page), [], `${colorScheme}: ${what}`);
    const panel = await openBackupTab(page);
    const statistic = (name) => panel.locator(".pl-backup-statistic", { has: page.locator("dt", { hasText: name }) }).locator("dd");

    if (colorScheme === "light") {
      // No backup yet: the reminder says so, the statistics count the sample workspace.
      await panel.getByRole("heading", { name: "Backup reminder" }).waitFor();
      await panel.getByText("You haven't created a backup yet.", { exact: false }).waitFor();
      await until("the statistics", async () => (await statistic("Projects").textContent()) === "1");
      assert.equal(await statistic("Scripts").textContent(), "1");
      assert.equal(await statistic("Last backup").textContent(), "Never");
      await audit("the tab with its reminder");

      // The backup arrives as the browser's download; nothing is written on the server.
      const [download] = await Promise.all([page.waitForEvent("download"), panel.getByRole("button", { name: "Export Backup" }).click()]);
      await toast(page, "Backup exported successfully").waitFor();
      backupName = download.suggestedFilename();
      assert.match(backupName, /^penlore-backup-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}Z\.penlore$/);
      backupBytes = readFileSync(await download.path());
      assert.ok(backupBytes.length > 0);
      assert.equal(existsSync(downloads), false, "the server's downloads folder is never written");
      await page.locator(".pl-toast-description", { hasText: `Saved 1 projects, 1 scripts to Downloads folder as ${backupName}` }).waitFor();
      await panel.getByRole("heading", { name: "Backup reminder" }).waitFor({ state: "hidden" });
      assert.notEqual(await statistic("Last backup").textContent(), "Never");
    }

    // A file of another type is refused before any dialog.
    await pickBackup(page, panel, "notes.txt", "hello");
    await toast(page, "Invalid file type").waitFor();
    await page.evaluate(() => window.__penlore.api.appInfo());
    assert.equal(await page.getByRole("dialog", { name: "Import Backup" }).count(), 0);

    if (colorScheme === "light") {
      // A file that is not a backup is read and refused with the reason, and nothing else is said.
      await pickBackup(page, panel, "broken.penlore", "hello world, not a backup");
      await page.getByRole("dialog", { name: "Import Backup" }).getByRole("button", { name: "Merge & Import" }).click();
      const failed = page.locator(".pl-toast", { has: page.locator(".pl-toast-title", { hasText: "Import failed" }) });
      await failed.getByText("Invalid backup file. Please select a valid .penlore backup file.").waitFor();
      await page.evaluate(() => window.__penlore.api.appInfo());
      assert.equal(await toast(page, "An unexpected error occurred").count(), 0);
    }

    const file = backupName;
    await pickBackup(page, panel, file, backupBytes);
    const dialog = page.getByRole("dialog", { name: "Import Backup" });
    await dialog.getByText(`You are about to import ${file}`).waitFor();
    const merge = dialog.getByRole("radio", { name: /Merge - Keep existing, add new/ });
    const replace = dialog.getByRole("radio", { name: /Replace - Delete all, import backup/ });
    assert.equal(await merge.isChecked(), true);
    await dialog.getByRole("button", { name: "Merge & Import" }).waitFor();
    await audit("the import dialog");
    await replace.locator("xpath=ancestor::label[1]").click();
    await dialog.getByText("Replace mode will permanently delete all your current data before importing. This cannot be undone.").waitFor();
    await dialog.getByRole("button", { name: "Replace & Import" }).waitFor();
    await audit("the import dialog with Replace chosen");
    if (colorScheme === "dark") {
      await dialog.getByRole("button", { name: "Cancel" }).click();
      await dialog.waitFor({ state: "hidden" });
      await audit("the tab after a backup");
    } else {
      await merge.locator("xpath=ancestor::label[1]").click();
      await dialog.getByRole("button", { name: "Merge & Import" }).click();
      await toast(page, "Backup imported successfully").waitFor();
      await toast(page, "Reload recommended").waitFor();
      // The same records again: nothing new, the counts stay.
      assert.equal(await statistic("Projects").textContent(), "1");
    }
    assert.deepEqual(errors, []);
    await page.close();
  }
});

/** A collection's live records in a data folder, by id, without the stamps an import sets anew. */
function storedRecords(dataDir, collection) {
  const out = execFileSync("sqlite3", ["-json", `file:${join(dataDir, "vozozavez.db")}?mode=ro`, `SELECT doc FROM ${collection} WHERE deleted = 0`], { encoding: "utf8" });
  const records = (out.trim() ? JSON.parse(out) : []).map((row) => JSON.parse(row.doc));
  return Object.fromEntries(records.map(({ syncStatus, localModifiedAt, ...record }) => [record.id, record]).sort(([a], [b]) => a.localeCompare(b)));
}

const CARRIED = ["projects", "scripts", "script_versions", "notes"];
const HERON = "A heron waits by the sluice.";

test("a backup carried to another data folder brings the same workspace back", { skip: web.skip, timeout: 120000 }, async () => {
  // The first folder: a line, a comment on its first word and a named snapshot.
  const first = await web.startOnNewHome();
  const one = await openWorkspace(web.browser, first.server.url);
  let page = one.page;
  await page.locator(".pl-editor").click();
  await page.keyboard.press("Control+End");
  await page.keyboard.press("Enter");
  await page.keyboard.type(HERON);
  await page.keyboard.press("Home");
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("ArrowRight");
  for (let i = 0; i < "heron".length; i++) await page.keyboard.press("Shift+ArrowRight");
  await whenIdle(page);
  await page.keyboard.press("Control+k");
  const box = page.getByRole("dialog", { name: "New comment" });
  await box.getByRole("textbox").fill("Name the bird?");
  await box.getByRole("button", { name: "Add", exact: true }).click();
  await box.waitFor({ state: "hidden" });
  await page.getByRole("button", { name: "History", exact: true }).click();
  const history = page.getByRole("complementary", { name: "Version History" });
  await history.getByRole("button", { name: "Create snapshot", exact: true }).click();
  const create = page.getByRole("dialog", { name: "Create Snapshot" });
  await create.getByRole("textbox").fill("Heron draft");
  await create.getByRole("button", { name: "Create Snapshot" }).click();
  await page.locator(".pl-toast-title", { hasText: "Snapshot created successfully" }).waitFor();
  // The typing is a large edit for a script without versions: its automatic version and the
  // saved text with the comment's mark are in the database before the export.
  await history.locator(".pl-history-title", { hasText: "Large edit" }).waitFor();
  await until("the comment's mark saved", () => storedDocument(first.home.dataDir)?.includes('"inline-comment"'));
  let panel = await openBackupTab(page);
  const [download] = await Promise.all([page.waitForEvent("download"), panel.getByRole("button", { name: "Export Backup" }).click()]);
  const name = download.suggestedFilename();
  const bytes = readFileSync(await download.path());
  const carried = Object.fromEntries(CARRIED.map((collection) => [collection, storedRecords(first.home.dataDir, collection)]));
  assert.deepEqual(Object.values(carried.script_versions).map((v) => v.title).sort(), ["Heron draft", "Large edit"]);
  assert.deepEqual(Object.values(carried.notes).map((n) => n.content), ["Name the bird?"]);
  assert.deepEqual(one.errors, []);
  await page.close();

  // Another folder, with a first start's sample of its own: merged, the tree shows both projects
  // once "Reload" is pressed.
  const second = await web.startOnNewHome();
  const two = await openWorkspace(web.browser, second.server.url);
  page = two.page;
  const tree = page.getByRole("treegrid", { name: "Private" });
  const projectRows = () => tree.getByRole("row", { name: "Your First Project", exact: true }).count();
  assert.equal(await projectRows(), 1);
  panel = await openBackupTab(page);
  await pickBackup(page, panel, name, bytes);
  let dialog = page.getByRole("dialog", { name: "Import Backup" });
  await dialog.getByRole("button", { name: "Merge & Import" }).click();
  const reloadToast = page.locator(".pl-toast", { has: page.locator(".pl-toast-title", { hasText: "Reload recommended" }) });
  await reloadToast.getByText("Reload the page to see all imported data in the sidebar").waitFor();
  assert.equal(await projectRows(), 1, "the tree shows the import only after the reload");
  await reloadToast.getByRole("button", { name: "Reload", exact: true }).click();
  await until("both projects in the tree", async () => (await projectRows()) === 2);
  await reloadToast.waitFor({ state: "hidden" });

  // Replaced, only the backup's workspace is left; its script opens with its text, its comment
  // and its version.
  await pickBackup(page, panel, name, bytes);
  dialog = page.getByRole("dialog", { name: "Import Backup" });
  await dialog.getByRole("radio", { name: /Replace - Delete all, import backup/ }).locator("xpath=ancestor::label[1]").click();
  await dialog.getByRole("button", { name: "Replace & Import" }).click();
  await reloadToast.getByRole("button", { name: "Reload", exact: true }).click();
  await until("one project in the tree", async () => (await projectRows()) === 1);
  for (const collection of CARRIED) assert.deepEqual(storedRecords(second.home.dataDir, collection), carried[collection], collection);
  const script = tree.getByRole("row", { name: "Untitled Screenplay", exact: true });
  // This folder's preferences (kept by the replace) never had the backup's project open.
  await tree.getByRole("button", { name: "Expand Your First Project" }).click();
  await script.click();
  await until("the script's text", async () => (await documentBlocks(page)).some(([, text]) => text === HERON));
  assert.equal(storedDocument(second.home.dataDir), storedDocument(first.home.dataDir));
  await page.getByRole("button", { name: "History", exact: true }).click();
  await page.getByRole("complementary", { name: "Version History" }).locator(".pl-history-title", { hasText: "Heron draft" }).waitFor();
  assert.deepEqual(two.errors, []);
  await page.close();
});

test("the reminder comes back a week after the last backup", { skip: web.skip, timeout: 120000 }, async () => {
  const DAY = 86400000;
  for (const [days, due] of [[6, false], [8, true]]) {
    const home = makeHome();
    web.homes.push(home);
    // A backup made `days` ago, as this machine's storage keeps it; read by a new start.
    const config = join(home.env.XDG_CONFIG_HOME, "com.vantrel.penlore");
    mkdirSync(config, { recursive: true });
    writeFileSync(join(config, "local-storage.json"), JSON.stringify({ penlore_last_backup: String(Date.now() - days * DAY) }));
    const server = await web.startOn(home);
    const { page, errors } = await openWorkspace(web.browser, server.url);
    const panel = await openBackupTab(page);
    const last = panel.locator(".pl-backup-statistic", { has: page.locator("dt", { hasText: "Last backup" }) }).locator("dd");
    await until("the last backup read", async () => (await last.textContent()) === `${days} days ago`);
    const reminder = panel.getByRole("heading", { name: "Backup reminder" });
    if (due) {
      await reminder.waitFor();
      await panel.getByText(`Your last backup was ${days} days ago. We recommend backing up regularly.`).waitFor();
    } else {
      assert.equal(await reminder.count(), 0, `${days} days after a backup`);
    }
    assert.deepEqual(errors, []);
    await page.close();
  }
});
