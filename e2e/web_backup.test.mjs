// Web mode: the settings' Backup tab. A first look shows the reminder and "Never"; the export
// writes a .penlore file into the server's download folder, hides the reminder and is toasted.
// A file of another type is refused by its name; the exported file is offered for import with
// Merge chosen, Replace shows its warning and renames the confirm button, and the merge is
// toasted with the reload advice. The tab and the import dialog pass axe in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { auditPage } from "./lib/axe.mjs";
import { webSuite } from "./lib/web_suite.mjs";
import { until } from "./lib/waiting.mjs";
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
