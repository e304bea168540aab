// Web mode with an account, end to end against penlore-devserver: a writer on machine A types
// into the sample and signs up from the page; machine B (other folders) signs in and opens the
// same script with A's text; signing out keeps B's local work. Everything goes through the
// page's bridge, as the interface's sign-in dialog will.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { createRequire } from "node:module";
import { webSuite } from "./lib/web_suite.mjs";
import { until } from "./lib/waiting.mjs";

const require = createRequire(import.meta.url);
const { decompressFromUTF16 } = require("lz-string");
const web = webSuite({ devserver: true });
const { homes, servers } = web; // a machine's folders and its penlore-web, in the order opened

async function openMachine() {
  const { server } = await web.startOnNewHome(web.backend);
  const page = await web.browser.newPage({ viewport: { width: 1400, height: 900 } });
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(server.url);
  await page.waitForFunction(() => window.__penlore && document.querySelectorAll(".pl-editor-slot .pl-editor > .pl-block").length > 0 &&
    document.querySelector(".pl-placeholder")?.hidden, null, { timeout: 20000 });
  return { page, errors, server };
}

/** The script's content as a machine's database holds it (decompressed), or "". */
function storedContent(home, id) {
  const file = `${home.dataDir}/vozozavez.db`;
  if (!existsSync(file)) return "";
  const out = execFileSync("sqlite3", ["-json", `file:${file}?mode=ro`, `SELECT doc FROM scripts WHERE id = '${id}'`], { encoding: "utf8" });
  const rows = out.trim() ? JSON.parse(out) : [];
  if (!rows.length) return "";
  const record = JSON.parse(rows[0].doc);
  return (record.isCompressed ? decompressFromUTF16(record.content ?? "") : record.content) ?? "";
}

/** A message of the core (segments {key} or {text}) as text: keys shown as their path. */
const messageText = (message) => (Array.isArray(message) ? message.map((s) => s.text ?? s.key ?? "").join("") : "");
/** The window title the core gives (app.stores "Window"), as text. */
const windowTitle = async (page) => messageText((await page.evaluate(() => window.__penlore.api.appStores())).Window?.title);

/** Every toast the core sent to the page (events and the start-up list), by id. */
function collectToasts(page) {
  const toasts = new Map();
  page.on("websocket", (ws) => ws.on("framereceived", ({ payload }) => {
    let message;
    try { message = JSON.parse(typeof payload === "string" ? payload : payload.toString()); } catch { return; }
    const found = message.event === "toast" ? [message.data] : (message.result?.toasts ?? []);
    for (const toast of found) if (toast && typeof toast.id === "number") toasts.set(toast.id, toast);
  }));
  return toasts;
}

const store = (page, name, field) => page.evaluate(([n, f]) => window.__penlore.stores.get(n, f), [name, field]);

/** Waits until the account's changes are all on the server. */
async function pushed(page) {
  await page.waitForFunction(async () => {
    const status = await window.__penlore.api.syncStatus();
    return !status.syncInProgress && status.pending === 0 && status.failed === 0;
  }, null, { timeout: 30000, polling: 250 });
}

test("sign up on one machine, sign in on another, find the same script, sign out and keep it", { skip: web.skip }, async () => {
  const a = await openMachine();
  assert.equal(await windowTitle(a.page), "Untitled Screenplay / Penlore");
  const scriptId = await store(a.page, "ScriptStore", "activeScriptId");
  assert.ok(scriptId, "the sample script is open");
  await a.page.keyboard.press("Control+Home");
  await a.page.keyboard.type("FROM A ");
  await a.page.evaluate(() => window.__penloreEditor.stream.whenIdle());

  // Saved 2 s after typing (while anonymous the change then waits in the sync queue).
  await until("A stored the edit", () => storedContent(homes[0], scriptId).includes("FROM A "));

  const signedUp = await a.page.evaluate(() => window.__penlore.api.userRegister("writer@example.com", "secret-6", "Ann"));
  assert.equal(signedUp.user.name, "Ann");
  await a.page.waitForFunction(() => window.__penlore.stores.get("UserStore", "isAuthenticated") === true);
  await pushed(a.page);
  assert.deepEqual(a.errors, []);

  const b = await openMachine();
  const bSample = await store(b.page, "ScriptStore", "activeScriptId");
  const signedIn = await b.page.evaluate(() => window.__penlore.api.userLogin("writer@example.com", "secret-6"));
  assert.equal(signedIn.user.email, "writer@example.com");
  await b.page.waitForFunction((id) => {
    const projects = window.__penlore.stores.get("ProjectsStore", "privateProjects") ?? [];
    return projects.some((p) => p.scripts.some((s) => s.id === id));
  }, scriptId, { timeout: 30000 });
  await b.page.evaluate((id) => window.__penlore.api.scriptLoadAndActivate(id), scriptId);
  await b.page.waitForFunction(() => document.querySelector(".pl-editor > .pl-block")?.textContent?.startsWith("FROM A "), null, { timeout: 10000 });
  assert.equal(await windowTitle(b.page), "Untitled Screenplay / Penlore");
  await pushed(b.page);

  await b.page.evaluate(() => window.__penlore.api.userLogout());
  await b.page.waitForFunction(() => window.__penlore.stores.get("UserStore", "isAuthenticated") === false);
  const kept = await b.page.evaluate(() => (window.__penlore.stores.get("ProjectsStore", "privateProjects") ?? []).flatMap((p) => p.scripts.map((s) => s.id)));
  assert.ok(kept.includes(scriptId) && kept.includes(bSample), `both scripts stay on B after signing out: ${JSON.stringify(kept)}`);
  assert.deepEqual(b.errors, []);

  // A starts again, signed in, with the backend out of reach: the local work opens and the
  // start-up toast, raised before the page was there, is shown once.
  await servers[0].stop();
  const offline = await web.startOn(homes[0], { url: "http://127.0.0.1:9", key: web.backend.key });
  const page = await web.browser.newPage({ viewport: { width: 1400, height: 900 } });
  const toasts = collectToasts(page);
  await page.goto(offline.url);
  await page.waitForFunction(() => document.querySelector(".pl-editor > .pl-block")?.textContent?.startsWith("FROM A "), null, { timeout: 20000 });
  await until("the start-up toast reached the page", () => toasts.size > 0);
  assert.deepEqual([...toasts.values()].map((t) => [t.type, t.title]), [["error", [{ key: "toasts.statePersistence.cloudSyncUnavailable" }]]]);
});
