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
  // Every toast title the page shows, noted as it appears: a toast lasts four seconds, which a
  // slow machine can spend between two looks. Before the German catalogue is in, the toast may
  // show in English for a moment; no other toast may come.
  await again.addInitScript(() => {
    window.__toastTitles = [];
    new MutationObserver(() => {
      for (const el of document.querySelectorAll(".pl-toast-title")) {
        if (!window.__toastTitles.includes(el.textContent)) window.__toastTitles.push(el.textContent);
      }
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
  await again.goto(offline.url);
  const expected = text("de", "toasts.statePersistence.cloudSyncUnavailable");
  await again.waitForFunction((title) => window.__toastTitles.includes(title), expected, { timeout: 60000 });
  assert.equal(await again.evaluate(() => document.documentElement.lang), "de");
  const english = text("en", "toasts.statePersistence.cloudSyncUnavailable");
  assert.deepEqual((await again.evaluate(() => window.__toastTitles)).filter((title) => title !== english), [expected]);
  await again.close();
});
