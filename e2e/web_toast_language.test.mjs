// Web mode against penlore-devserver: a signed-in writer who works in German starts with the
// backend out of reach; the core's start-up toast appears in German.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { launchBrowser } from "./lib/browser.mjs";
import { makeHome, startDevServer, startWebServer } from "./lib/web_server.mjs";
import { chooseLanguage, openWorkspace, text } from "./lib/workspace.mjs";

const web = process.env.PENLORE_WEB;
const devserver = process.env.PENLORE_DEVSERVER;
const available = !!web && existsSync(web) && !!devserver && existsSync(devserver);

let browser;
let backend = null;
let home;
const servers = [];
before(async () => {
  if (!available) return;
  browser = await launchBrowser();
  backend = await startDevServer(devserver);
  home = makeHome();
});
after(async () => {
  for (const s of servers) await s.stop();
  await browser?.close();
  await backend?.stop();
  home?.remove();
});

test("the toast of a signed-in start without the backend is in the interface language", { skip: available ? false : "penlore-web or penlore-devserver is not built" }, async () => {
  const online = await startWebServer(web, home, 20000, backend);
  servers.push(online);
  const { page } = await openWorkspace(browser, online.url);
  await chooseLanguage(page, "en", "de");
  await page.evaluate(() => window.__penlore.api.userRegister("toast@example.com", "secret-6", "Tom"));
  await page.waitForFunction(() => window.__penlore.stores.get("UserStore", "isAuthenticated") === true);
  await page.close();
  await online.stop();

  const offline = await startWebServer(web, home, 20000, { url: "http://127.0.0.1:9", key: backend.key });
  servers.push(offline);
  const again = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await again.goto(offline.url);
  await again.waitForSelector(".pl-toast", { timeout: 20000 });
  await again.waitForFunction(() => document.documentElement.lang === "de");
  const expected = text("de", "toasts.statePersistence.cloudSyncUnavailable");
  await again.waitForFunction((title) => [...document.querySelectorAll(".pl-toast-title")].some((el) => el.textContent === title), expected);
  assert.deepEqual(await again.$$eval(".pl-toast-title", (els) => els.map((el) => el.textContent)), [expected]);
  await again.close();
});
