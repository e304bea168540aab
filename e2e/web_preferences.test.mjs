// Web mode: the font size from the formatting bar and focus mode from its shortcut are the
// writer's preferences: after a restart both are as they were.
import { test } from "node:test";
import assert from "node:assert/strict";
import { openWorkspace } from "./lib/workspace.mjs";
import { webSuite } from "./lib/web_suite.mjs";

const web = webSuite();

const editorState = (page) => page.evaluate(() => {
  const editor = document.querySelector(".pl-editor");
  return { fontSize: getComputedStyle(editor).fontSize, focusMode: editor.classList.contains("pl-focus-mode") };
});

test("font size and focus mode survive a restart", { skip: web.skip }, async () => {
  await web.start();
  let { page, errors } = await openWorkspace(web.browser, web.server.url);
  assert.deepEqual(await editorState(page), { fontSize: "16px", focusMode: false });
  await page.getByRole("button", { name: "Increase Font Size (16px)" }).click();
  await page.getByRole("button", { name: "Increase Font Size (17px)" }).click();
  await page.getByRole("button", { name: "Decrease Font Size (18px)" }).waitFor();
  await page.locator(".pl-editor").click();
  await page.keyboard.press("Control+Alt+Shift+F");
  await page.waitForFunction(() => document.querySelector(".pl-editor").classList.contains("pl-focus-mode"));
  assert.deepEqual(await editorState(page), { fontSize: "18px", focusMode: true });
  assert.deepEqual(errors, []);
  await page.close();

  await web.start();
  ({ page, errors } = await openWorkspace(web.browser, web.server.url));
  await page.getByRole("button", { name: "Increase Font Size (18px)" }).waitFor();
  assert.deepEqual(await editorState(page), { fontSize: "18px", focusMode: true });
  assert.deepEqual(errors, []);
  await page.close();
});
