// Web mode: the dark theme applies at once from the account menu; "system" follows the
// browser's colour-scheme preference live; the choice survives a restart and is drawn before
// the interface's bundle has run.
import { test } from "node:test";
import assert from "node:assert/strict";
import { chooseTheme, openWorkspace } from "./lib/workspace.mjs";
import { webSuite } from "./lib/web_suite.mjs";

const web = webSuite();

const appearance = (page) => page.evaluate(() => ({ dark: document.documentElement.classList.contains("dark"), background: getComputedStyle(document.body).backgroundColor }));
const LIGHT = { dark: false, background: "rgb(255, 255, 255)" };
const DARK = { dark: true, background: "rgb(10, 10, 10)" };

test("dark at once, system following the preference, kept after a restart", { skip: web.skip }, async () => {
  await web.start();
  let { page, errors } = await openWorkspace(web.browser, web.server.url, { colorScheme: "light" });
  assert.deepEqual(await appearance(page), LIGHT, "system, with a light preference");
  await chooseTheme(page, "en", "dark");
  assert.deepEqual(await appearance(page), DARK);

  await chooseTheme(page, "en", "system");
  assert.deepEqual(await appearance(page), LIGHT);
  await page.emulateMedia({ colorScheme: "dark" });
  await page.waitForFunction(() => document.documentElement.classList.contains("dark"));
  assert.deepEqual(await appearance(page), DARK, "system follows the preference without a reload");
  await page.emulateMedia({ colorScheme: "light" });
  await page.waitForFunction(() => !document.documentElement.classList.contains("dark"));

  await chooseTheme(page, "en", "dark");
  assert.deepEqual(errors, []);
  const context = page.context();
  await page.close();

  await web.start();
  ({ page, errors } = await openWorkspace(web.browser, web.server.url, { colorScheme: "light" }));
  assert.deepEqual(await appearance(page), DARK, "the stored theme after a restart");
  assert.deepEqual(errors, []);
  await page.close();

  // Before the bundle runs: the start page alone, with the interface's script held back.
  // No offline worker: it would answer for the held-back script from its cache.
  const bare = await context.browser().newContext({ colorScheme: "light", serviceWorkers: "block" });
  const first = await bare.newPage();
  await first.goto(web.server.url);
  await first.waitForFunction(() => window.__penlore);
  await first.close();
  const early = await bare.newPage();
  await early.route("**/app.js", (route) => route.abort());
  await early.goto(web.server.url);
  assert.deepEqual(await appearance(early), DARK, "the start page is drawn dark before the bundle");
  assert.equal(await early.locator(".pl-skeleton").count(), 1, "the loading placeholder is on the start page");
  await bare.close();
});
