// Web mode against penlore-devserver: a signed-in writer who works in German starts with the
// backend out of reach; the core's start-up toast appears in German.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { startDevServer } from "./lib/web_server.mjs";
import { chooseLanguage, openWorkspace, text, webSession } from "./lib/workspace.mjs";

const web = webSession();
const devserver = process.env.PENLORE_DEVSERVER;
const available = web.available && !!devserver && existsSync(devserver);

let backend = null;
before(async () => {
  if (available) backend = await startDevServer(devserver);
});
after(async () => {
  await web.server?.stop();
  await backend?.stop();
});

test("the toast of a signed-in start without the backend is in the interface language", { skip: available ? false : "penlore-web or penlore-devserver is not built" }, async () => {
  const online = await web.start(backend);
  const { page } = await openWorkspace(web.browser, online.url);
  await chooseLanguage(page, "en", "de");
  await page.evaluate(() => window.__penlore.api.userRegister("toast@example.com", "secret-6", "Tom"));
  await page.waitForFunction(() => window.__penlore.stores.get("UserStore", "isAuthenticated") === true);
  await page.close();

  const offline = await web.start({ url: "http://127.0.0.1:9", key: backend.key });
  const again = await web.browser.newPage({ viewport: { width: 1400, height: 900 } });
  await again.goto(offline.url);
  await again.waitForSelector(".pl-toast", { timeout: 20000 });
  await again.waitForFunction(() => document.documentElement.lang === "de");
  const expected = text("de", "toasts.statePersistence.cloudSyncUnavailable");
  await again.waitForFunction((title) => [...document.querySelectorAll(".pl-toast-title")].some((el) => el.textContent === title), expected);
  assert.deepEqual(await again.$$eval(".pl-toast-title", (els) => els.map((el) => el.textContent)), [expected]);
  await again.close();
});
