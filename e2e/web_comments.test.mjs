// Web mode: a comment on a phrase, written with the Quick Note, recoloured, found again after a
// restart (highlighted in commenting mode, previewed, opened in its box) and deleted, leaving no
// mark in the editor nor in the stored script; the hover button of a line; the box and the
// preview card clean under axe in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { auditPage } from "./lib/axe.mjs";
import { until } from "./lib/waiting.mjs";
import { whenIdle } from "./lib/web_page.mjs";
import { openWorkspace, text } from "./lib/workspace.mjs";
import { webSuite } from "./lib/web_suite.mjs";

const web = webSuite();
const en = (path) => text("en", path);
const PHRASE = "remember";
const LINE = `A line to ${PHRASE} tomorrow.`;

/** The comment marks of the document as the core holds it: [commentId, colour, text]. */
const storedMarks = (page) =>
  page.evaluate(async () => {
    const snapshot = await window.__penloreEditor.stream.transport.snapshot();
    return snapshot.blocks.flatMap(({ block }) => (block.children ?? []).filter((r) => r.type === "inline-comment").map((r) => [r.commentId, r.color, r.text]));
  });
const markBackground = (page) => page.locator(".pl-comment").first().evaluate((el) => getComputedStyle(el).backgroundColor);
// The toolbar toggle is named by what a press does.
const enableCommenting = (page) => page.getByRole("button", { name: en("scriptToolbar.commenting.enable"), exact: true });
const disableCommenting = (page) => page.getByRole("button", { name: en("scriptToolbar.commenting.disable"), exact: true });

/** Audits the page in both themes; the theme follows the browser's preference (the "system"
 * setting), so no menu is opened and the box or card stays as it is. */
async function audit(page, what) {
  for (const theme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme: theme });
    await page.waitForFunction((dark) => document.documentElement.classList.contains("dark") === dark, theme === "dark");
    assert.deepEqual(await auditPage(page), [], `${what}, ${theme} theme`);
  }
}

test("a comment is added, recoloured, found after a restart and deleted without a trace", { skip: web.skip }, async () => {
  await web.start();
  let { page, errors } = await openWorkspace(web.browser, web.server.url);

  // A new line; the word "remember" selected with the keyboard.
  await page.locator(".pl-editor").click();
  await page.keyboard.press("Control+End");
  await page.keyboard.press("Enter");
  await page.keyboard.type(LINE);
  for (let i = 0; i < " tomorrow.".length; i++) await page.keyboard.press("ArrowLeft");
  for (let i = 0; i < PHRASE.length; i++) await page.keyboard.press("Shift+ArrowLeft");
  await whenIdle(page);

  // The Quick Note opens the box for a new comment.
  await page.keyboard.press("Control+k");
  const box = page.getByRole("dialog", { name: en("editor.comments.newBoxLabel") });
  await box.waitFor();
  const field = box.getByRole("textbox", { name: en("editor.comments.placeholder") });
  await until("the text to take the focus", () => field.evaluate((el) => el === document.activeElement));
  assert.equal(await field.getAttribute("placeholder"), en("editor.comments.placeholder"));
  const add = box.getByRole("button", { name: en("editor.comments.add"), exact: true });
  assert.equal(await add.isDisabled(), true, "Add is disabled while the text is blank");
  assert.match(await box.innerText(), /Press\s+Ctrl\+Enter\s+to save/);
  assert.equal(await box.getByRole("button", { name: en("editor.comments.delete") }).count(), 0, "a new comment has no delete button");
  await audit(page, "the comment box");
  await field.fill("Check this word");
  await add.click();
  await box.waitFor({ state: "detached" });
  await until("the editor to have the focus back", () => page.evaluate(() => document.activeElement?.classList.contains("pl-editor")));

  let marks = await until("the mark", async () => { const m = await storedMarks(page); return m.length ? m : null; });
  // The selection lay inside one run: the whole run is marked.
  assert.deepEqual(marks.map(([, color, t]) => [color, t]), [["yellow", LINE]]);
  const markId = marks[0][0];
  assert.match(markId, /^comment-[0-9a-f-]{36}$/);

  // Commenting mode off: the mark looks like plain text and a click opens nothing.
  assert.equal(await markBackground(page), "rgba(0, 0, 0, 0)");
  await page.locator(".pl-comment").first().click();
  assert.equal(await page.getByRole("dialog").count(), 0);

  // On: highlighted; a click opens the comment, whose colour is changed.
  await enableCommenting(page).click();
  await disableCommenting(page).waitFor();
  await until("the mark's highlight", async () => (await markBackground(page)) !== "rgba(0, 0, 0, 0)");
  await page.locator(".pl-comment").first().click();
  const existing = page.getByRole("dialog", { name: en("editor.comments.boxLabel") });
  await existing.waitFor();
  assert.equal(await existing.getByRole("textbox").inputValue(), "Check this word");
  assert.equal(await existing.getByRole("button", { name: en("editor.comments.update"), exact: true }).count(), 1);
  await existing.getByRole("button", { name: en("common.colors.blue") }).click();
  await until("the marks in blue", async () => (await storedMarks(page)).every(([, color]) => color === "blue"));
  assert.equal(await existing.getByRole("button", { name: en("common.colors.blue") }).getAttribute("aria-pressed"), "true");
  await page.keyboard.press("Escape");
  await existing.waitFor({ state: "detached" });

  // The keyboard's way back to it: the Quick Note with the caret in the marked text.
  await until("the editor to have the focus back", () => page.evaluate(() => document.activeElement?.classList.contains("pl-editor")));
  await page.keyboard.press("ArrowLeft");
  await whenIdle(page);
  await page.keyboard.press("Control+k");
  await existing.waitFor();
  const reopenedText = existing.getByRole("textbox", { name: en("editor.comments.placeholder") });
  assert.equal(await reopenedText.inputValue(), "Check this word");
  await until("the text to take the focus", () => reopenedText.evaluate((el) => el === document.activeElement));
  await page.keyboard.press("Escape");
  await existing.waitFor({ state: "detached" });
  assert.equal((await storedMarks(page)).length, 1, "no second comment");
  assert.deepEqual(errors, []);
  await page.close();

  // After a restart: still there, highlighted, previewed and opened.
  await web.start();
  ({ page, errors } = await openWorkspace(web.browser, web.server.url));
  marks = await storedMarks(page);
  assert.deepEqual(marks, [[markId, "blue", LINE]]);
  await page.locator(".pl-comment").first().scrollIntoViewIfNeeded();
  await until("the mark's highlight", async () => (await markBackground(page)) !== "rgba(0, 0, 0, 0)");
  await page.locator(".pl-comment").first().hover();
  const card = page.getByRole("note", { name: "Comment by Guest" });
  await card.waitFor();
  assert.match(await card.innerText(), /Check this word/);
  assert.match(await card.innerText(), /Guest/);
  await audit(page, "the preview card");
  await page.locator(".pl-comment").first().hover();
  await card.waitFor();
  await page.locator(".pl-comment").first().click();
  const reopened = page.getByRole("dialog", { name: en("editor.comments.boxLabel") });
  await reopened.waitFor();
  assert.equal(await card.count(), 0, "no card while the box is open");

  // Deleted: no mark in the editor, none in the stored script after another restart.
  await reopened.getByRole("button", { name: en("editor.comments.delete") }).click();
  await reopened.waitFor({ state: "detached" });
  await until("no mark left", async () => (await storedMarks(page)).length === 0 && (await page.locator(".pl-comment").count()) === 0);
  const lines = await page.evaluate(async () => {
    const snapshot = await window.__penloreEditor.stream.transport.snapshot();
    return snapshot.blocks.map(({ block }) => (block.children ?? []).map((r) => r.text ?? "").join(""));
  });
  assert.ok(lines.includes(LINE), "the text stays");
  assert.deepEqual(errors, []);
  await page.close();

  await web.start();
  ({ page, errors } = await openWorkspace(web.browser, web.server.url));
  assert.deepEqual(await storedMarks(page), [], "the stored content holds no mark");
  assert.deepEqual(errors, []);
  await page.close();
});

test("the hover button of a line opens a new comment on the whole line; Cancel closes it", { skip: web.skip }, async () => {
  await web.start();
  const { page, errors } = await openWorkspace(web.browser, web.server.url);
  if (await enableCommenting(page).count()) await enableCommenting(page).click();
  await disableCommenting(page).waitFor();
  // The caret restored from the last session may scroll the text: the line is measured once it
  // stays in place.
  const line = page.locator(".pl-editor > .pl-block.pl-action").last();
  await line.scrollIntoViewIfNeeded();
  let box = null;
  await until("the line to stay in place", async () => {
    const now = await line.boundingBox();
    const steady = box && now && now.y === box.y;
    box = now;
    return steady;
  });
  // Only a real move of the pointer over the line brings the button.
  await page.mouse.move(box.x + 40, box.y + box.height / 2);
  await page.mouse.move(box.x + 60, box.y + box.height / 2);
  const button = page.getByRole("button", { name: en("editor.comments.addComment") });
  await button.waitFor();
  const place = await button.boundingBox();
  assert.ok(place.x < box.x, "the button sits left of the line");

  // Scrolling hides it at once, and the text moving under the still pointer brings none back.
  await page.evaluate(() => { document.querySelector(".pl-editor-scroller").scrollTop += 40; });
  await button.waitFor({ state: "detached" });
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0)))));
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  assert.equal(await button.count(), 0, "no button under a pointer that has not moved");
  const moved = await line.boundingBox();
  await page.mouse.move(moved.x + 80, moved.y + moved.height / 2);
  await button.waitFor();
  await button.click();
  const dialog = page.getByRole("dialog", { name: en("editor.comments.newBoxLabel") });
  await dialog.waitFor();
  assert.equal(await button.count(), 0, "no button while the box is open");
  await dialog.getByRole("button", { name: en("common.cancel") }).click();
  await dialog.waitFor({ state: "detached" });
  assert.equal(await page.locator(".pl-comment").count(), 0, "Cancel marks nothing");
  assert.deepEqual(errors, []);
  await page.close();
});
