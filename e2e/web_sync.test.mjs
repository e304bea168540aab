// Sync on screen, end to end against penlore-web and penlore-devserver: a writer presses the
// sidebar's "Offline" indicator, registers in the sign-in dialog it opens and watches the
// indicator reach "Synced"; the backend goes away and
// the indicator says "Offline" while the edits wait in the queue (the Sync Queue panel lists them);
// the backend comes back on the same address and the queue drains to "Synced" without another
// keystroke. The panel is audited in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { auditPage } from "./lib/axe.mjs";
import { missingProgram } from "./lib/skip.mjs";
import { until } from "./lib/waiting.mjs";
import { startDevServer } from "./lib/web_server.mjs";
import { webSuite } from "./lib/web_suite.mjs";
import { openWorkspace } from "./lib/workspace.mjs";

const web = webSuite();
const devserver = process.env.PENLORE_DEVSERVER;
const skip = web.skip || missingProgram({ "penlore-devserver": devserver });

const indicator = (page, name) => page.locator(".pl-main-sidebar-header").getByRole("button", { name, exact: true });
const status = (page) => page.evaluate(() => window.__penlore.api.syncStatus());

/** The sync envelope of the script's stored record. */
function storedSyncStatus(dataDir, id) {
  const out = execFileSync("sqlite3", ["-json", `file:${dataDir}/vozozavez.db?mode=ro`,
    `SELECT json_extract(doc, '$.syncStatus') AS s FROM scripts WHERE id = '${id}'`], { encoding: "utf8" });
  return out.trim() ? JSON.parse(out)[0].s : "";
}

async function auditBothThemes(page, what) {
  for (const scheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme: scheme });
    await page.waitForFunction((dark) => document.documentElement.classList.contains("dark") === dark, scheme === "dark");
    assert.deepEqual(await auditPage(page), [], `${what} in the ${scheme} theme`);
  }
  await page.emulateMedia({ colorScheme: "light" });
}

test("the indicator follows the backend going away and coming back, and the queue drains by itself", { skip, timeout: 280000 }, async () => {
  const backendData = mkdtempSync(join(tmpdir(), "penlore-sync-backend-"));
  web.defer(() => rmSync(backendData, { recursive: true, force: true }));
  let backend = await startDevServer(devserver, 90000, { data: backendData });
  web.defer(() => backend.stop());
  const port = Number(new URL(backend.url).port);
  const server = await web.start(backend);
  const { page, errors } = await openWorkspace(web.browser, server.url);

  // Signed out the indicator says "Offline"; pressing it opens the sign-in dialog, where the
  // writer registers.
  await indicator(page, "Offline").click();
  await page.getByRole("dialog", { name: "Sign In" }).getByRole("tab", { name: "Register" }).click();
  const register = page.getByRole("dialog", { name: "Create Account" });
  await register.getByLabel("Name (optional)").fill("Sam Sync");
  await register.getByLabel("Email").fill("sync-writer@example.com");
  await register.getByLabel("Password", { exact: true }).fill("secret-6");
  await register.getByLabel("Confirm Password").fill("secret-6");
  await register.getByRole("button", { name: "Create Account" }).click();
  await page.locator(".pl-toast").filter({ hasText: "Account created, Sam Sync!" }).waitFor();
  await register.waitFor({ state: "detached" });
  await indicator(page, "Synced").waitFor({ timeout: 60000 });
  const scriptId = await page.evaluate(() => window.__penlore.stores.get("ScriptStore", "activeScriptId"));
  assert.ok(scriptId);
  await auditBothThemes(page, "the sidebar with the indicator");

  // The account menu carries the same line under the address.
  await page.getByRole("button", { name: "Sam Sync" }).click();
  const card = page.locator(".pl-account-card");
  await card.getByText("sync-writer@example.com").waitFor();
  await card.getByText("Synced", { exact: true }).waitFor();
  await page.keyboard.press("Escape");

  // An empty queue: the panel says so.
  await indicator(page, "Synced").click();
  const panel = page.getByRole("dialog", { name: "Sync Queue" });
  await panel.getByText("Everything's in sync").waitFor();
  await auditBothThemes(page, "the empty Sync Queue panel");
  await panel.getByRole("button", { name: "Close" }).click();
  await panel.waitFor({ state: "detached" });

  // The backend goes away; the machine's network does not: the connection check finds out.
  await backend.stop();
  await indicator(page, "Offline").waitFor({ timeout: 60000 });
  await page.locator(".pl-editor-slot .pl-editor > .pl-block").first().click();
  await page.keyboard.press("Control+Home");
  await page.keyboard.type("WHILE AWAY ");
  await page.evaluate(() => window.__penloreEditor.whenIdle());
  await until("the edit waits in the queue", async () => (await status(page)).pending > 0, 20000);
  assert.equal((await status(page)).indicatorState, "offline");
  assert.equal(storedSyncStatus(web.home.dataDir, scriptId), "pending");
  await indicator(page, "Offline").waitFor();
  await page.getByRole("button", { name: "Sam Sync" }).click();
  await card.getByText("Offline", { exact: true }).waitFor();
  await page.keyboard.press("Escape");

  await indicator(page, "Offline").click();
  // The newest items first (the edit's extracted scenes may push the script's own item out of
  // the 25), each with its collection and "ID: " and its document id.
  const items = panel.getByRole("listitem");
  await items.first().waitFor();
  const listed = await items.count();
  assert.ok(listed >= 1 && listed <= 25, `${listed} items listed`);
  assert.match(await items.first().innerText(), /\bID: [a-z]+-[0-9a-f]{8}-[0-9a-f]{3}\b/);
  await auditBothThemes(page, "the Sync Queue panel with items");
  await page.keyboard.press("Escape");
  await panel.waitFor({ state: "detached" });

  // Back on the same address: no keystroke needed for the queue to go out.
  backend = await startDevServer(devserver, 90000, { data: backendData, port });
  await indicator(page, "Synced").waitFor({ timeout: 120000 });
  assert.equal((await status(page)).pending, 0);
  await until("the script is marked synced", () => storedSyncStatus(web.home.dataDir, scriptId) === "synced");
  assert.deepEqual(errors, []);
});
