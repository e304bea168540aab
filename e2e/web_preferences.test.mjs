// Web mode: the font size from the formatting bar and focus mode from its shortcut are the
// writer's preferences: after a restart both are as they were.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { launchBrowser } from "./lib/browser.mjs";
import { makeHome, startWebServer } from "./lib/web_server.mjs";
import { openWorkspace } from "./lib/workspace.mjs";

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

const editorState = (page) => page.evaluate(() => {
  const editor = document.querySelector(".pl-editor");
  return { fontSize: getComputedStyle(editor).fontSize, focusMode: editor.classList.contains("pl-focus-mode") };
});

test("font size and focus mode survive a restart", { skip: available ? false : "penlore-web is not built" }, async () => {
  server = await startWebServer(binary, home);
  let { page, errors } = await openWorkspace(browser, server.url);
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

  await server.stop();
  server = await startWebServer(binary, home);
  ({ page, errors } = await openWorkspace(browser, server.url));
  await page.getByRole("button", { name: "Increase Font Size (18px)" }).waitFor();
  assert.deepEqual(await editorState(page), { fontSize: "18px", focusMode: true });
  assert.deepEqual(errors, []);
  await page.close();
});
