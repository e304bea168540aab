// Web mode end to end: typing a character cue into the sample screenplay offers the sample's
// speakers in the completion menu, and Enter takes the highlighted one.
import { test } from "node:test";
import assert from "node:assert/strict";
import { documentBlocks, openEditor, whenIdle } from "./lib/web_page.mjs";
import { webSuite } from "./lib/web_suite.mjs";

const web = webSuite();
let server = null; // the current penlore-web, which the suite stops

const menu = (page) =>
  page.evaluate(() => {
    const list = document.querySelector(".pl-completion");
    if (!list || list.hidden) return null;
    return [...list.querySelectorAll(".pl-completion-item")].map((item) => ({ name: item.textContent, highlighted: item.classList.contains("pl-highlighted") }));
  });
test("a cue typed into the sample offers its speakers and Enter takes one", { skip: web.skip }, async () => {
  server = await web.start();
  const { page, errors } = await openEditor(web.browser, server.url);
  const idle = () => whenIdle(page);

  await page.keyboard.press("Control+End");
  await page.keyboard.press("Enter");
  await page.keyboard.press("Alt+1");
  await page.keyboard.type("INT. LAB - DAY");
  await page.keyboard.press("Enter");
  await page.keyboard.type("Beakers bubble.");
  await page.keyboard.press("Enter");
  await page.keyboard.press("Tab");
  assert.equal(await menu(page), null, "an empty cue offers nothing");

  await page.keyboard.type("w");
  await idle();
  await page.waitForFunction(() => !document.querySelector(".pl-completion")?.hidden, null, { timeout: 5000 });
  assert.deepEqual(await menu(page), [{ name: "WRITER", highlighted: true }]);
  await page.keyboard.press("Backspace");
  await page.keyboard.type("NA");
  await idle();
  assert.deepEqual(await menu(page), [{ name: "NARRATOR", highlighted: true }]);

  await page.keyboard.press("Enter");
  await idle();
  assert.equal(await menu(page), null, "the menu closes once the name is taken");
  assert.deepEqual((await documentBlocks(page)).slice(-1), [["character", "NARRATOR"]]);
  // Enter again goes on with the keyboard flow: the cue's dialogue.
  await page.keyboard.press("Enter");
  await page.keyboard.type("Welcome back.");
  await idle();
  assert.deepEqual((await documentBlocks(page)).slice(-2), [["character", "NARRATOR"], ["dialogue", "Welcome back."]]);
  assert.deepEqual(errors, []);
  await page.close();
  await server.stop();
  server = null;
});
