// Web mode: the writer switches through all eight languages from the account menu; each time
// no English text is left on screen (names aside), and the last choice survives a restart.
import { test } from "node:test";
import assert from "node:assert/strict";
import { catalogue, chooseLanguage, LANGUAGE_CODES, leaves, openWorkspace, screenTexts, text } from "./lib/workspace.mjs";
import { webSuite } from "./lib/web_suite.mjs";

const web = webSuite();

/**
 * English texts that are no text of `code` at all: any of them on screen is a text left
 * untranslated (a word both languages share, such as "Action" in French, is not).
 */
function englishOnly(code) {
  const own = new Set(leaves(catalogue(code)).map(([, value]) => value));
  return new Map(leaves(catalogue("en")).filter(([, english]) => !own.has(english)).map(([path, english]) => [english, path]));
}

test("every language through the account menu, no English left, and the choice kept after a restart", { skip: web.skip }, async () => {
  await web.start();
  let { page, errors } = await openWorkspace(web.browser, web.server.url);
  assert.equal(await page.evaluate(() => document.documentElement.lang), "en");
  // The check sees the interface's texts: in English, several of them are no German text.
  const english = (await screenTexts(page)).filter((shown) => englishOnly("de").has(shown));
  assert.ok(english.length >= 10, `English texts found on screen: ${JSON.stringify(english)}`);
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

  await web.start();
  ({ page, errors } = await openWorkspace(web.browser, web.server.url));
  await page.waitForFunction(() => document.documentElement.lang === "de");
  await page.getByRole("button", { name: text("de", "mainSidebar.userMenu.guest") }).waitFor();
  assert.deepEqual(errors, []);
  await page.close();
});
