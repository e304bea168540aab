// Web mode: the writer switches through all eight languages from the account menu; each time
// no English text is left on screen (names aside), and the last choice survives a restart.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { launchBrowser } from "./lib/browser.mjs";
import { makeHome, startWebServer } from "./lib/web_server.mjs";
import { catalogue, chooseLanguage, LANGUAGE_CODES, leaves, openWorkspace, screenTexts, text } from "./lib/workspace.mjs";

const binary = process.env.PENLORE_WEB;
const available = !!binary && existsSync(binary);

let browser;
let home;
let server = null;
before(async () => {
  if (!available) return;
  browser = await launchBrowser();
  home = makeHome();
});
after(async () => {
  await server?.stop();
  await browser?.close();
  home?.remove();
});

/** English texts whose translation in `code` differs: any of them on screen is a text left untranslated. */
function englishOnly(code) {
  const translated = new Map(leaves(catalogue(code)));
  return new Map(leaves(catalogue("en")).filter(([path, english]) => translated.get(path) !== english).map(([path, english]) => [english, path]));
}

test("every language through the account menu, no English left, and the choice kept after a restart", { skip: available ? false : "penlore-web is not built" }, async () => {
  server = await startWebServer(binary, home);
  let { page, errors } = await openWorkspace(browser, server.url);
  assert.equal(await page.evaluate(() => document.documentElement.lang), "en");
  let current = "en";
  for (const code of LANGUAGE_CODES.slice(1)) {
    await chooseLanguage(page, current, code);
    current = code;
    const english = englishOnly(code);
    const left = (await screenTexts(page)).filter((shown) => english.has(shown)).map((shown) => `${english.get(shown)}: ${shown}`);
    assert.deepEqual(left, [], `English left on screen in ${code}`);
    // The formatting bar and the account button answer to their names in the language.
    await page.getByRole("button", { name: text(code, "editor.formatting.bold") }).waitFor();
    await page.getByRole("button", { name: text(code, "mainSidebar.userMenu.guest") }).waitFor();
  }
  await chooseLanguage(page, current, "de");
  assert.deepEqual(errors, []);
  await page.close();

  await server.stop();
  server = await startWebServer(binary, home);
  ({ page, errors } = await openWorkspace(browser, server.url));
  await page.waitForFunction(() => document.documentElement.lang === "de");
  await page.getByRole("button", { name: text("de", "mainSidebar.userMenu.guest") }).waitFor();
  assert.deepEqual(errors, []);
  await page.close();
});
