// Web mode against penlore-devserver: a signed-in writer who works in German starts with the
// backend out of reach; the core's start-up toast appears in German.
import { test } from "node:test";
import assert from "node:assert/strict";
import { webSuite } from "./lib/web_suite.mjs";
import { chooseLanguage, openWorkspace, text } from "./lib/workspace.mjs";

const web = webSuite({ devserver: true });

test("the toast of a signed-in start without the backend is in the interface language", { skip: web.skip }, async () => {
  const { backend } = web;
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
