// Web mode: the trash and the list views as a writer uses them. A trashed script's preview shows
// its stored text; a script made from a project's overview or while the trash is shown opens in
// the editor; after a script is deleted for good, restored, or the trash emptied, the focus lands
// on a named place (the next row, the restored script's row, the empty list), never on the page.
import { test } from "node:test";
import assert from "node:assert/strict";
import { makeHome } from "./lib/web_server.mjs";
import { webSuite } from "./lib/web_suite.mjs";
import { until } from "./lib/waiting.mjs";

const web = webSuite();

async function open() {
  web.home?.remove();
  web.home = makeHome();
  await web.start();
  const page = await web.browser.newPage({ viewport: { width: 1400, height: 900 } });
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(web.server.url);
  await page.waitForFunction(() => document.querySelector(".pl-main-sidebar"), null, { timeout: 20000 });
  await page.getByRole("treegrid").getByRole("row", { name: "Untitled Screenplay", exact: true }).waitFor();
  return { page, errors };
}

const row = (page, name) => page.getByRole("treegrid").getByRole("row", { name, exact: true });
const trashRows = (page) => page.getByRole("grid", { name: "Trash" });
const openedTitle = (page) => page.locator(".pl-breadcrumb-title").textContent();

async function rowAction(page, name, item) {
  await row(page, name).hover();
  await page.getByRole("button", { name: `Actions: ${name}` }).click();
  await page.getByRole("menuitem", { name: item, exact: true }).click();
}

async function createProject(page, name, { tooLongFirst = false } = {}) {
  await page.getByRole("button", { name: "Create new project" }).click();
  const dialog = page.getByRole("dialog", { name: "Create New Project" });
  if (tooLongFirst) {
    // The core refuses a name longer than 200 characters, and the dialog says why.
    await dialog.getByRole("textbox", { name: "Project Name" }).fill("x".repeat(201));
    await dialog.getByText("A name can have at most 200 characters.").waitFor();
    assert.equal(await dialog.getByRole("button", { name: "Create Project" }).isDisabled(), true);
  }
  await dialog.getByRole("textbox", { name: "Project Name" }).fill(name);
  await dialog.getByRole("button", { name: "Create Project" }).click();
  await dialog.waitFor({ state: "hidden" });
  await row(page, name).waitFor();
}

async function createScriptInDialog(page, title) {
  const dialog = page.getByRole("dialog", { name: "Create New Script" });
  await dialog.getByRole("textbox", { name: "Title" }).fill(title);
  await dialog.getByRole("button", { name: "Create Script" }).click();
  await dialog.waitFor({ state: "hidden" });
}

/** What has the keyboard focus: its role and its accessible text, or "body". */
const focused = (page) => page.evaluate(() => {
  const el = document.activeElement;
  if (!el || el === document.body) return "body";
  return `${el.getAttribute("role") ?? el.tagName.toLowerCase()}:${(el.getAttribute("aria-label") ?? el.textContent ?? "").trim()}`;
});

test("a trashed script's preview shows the text it stored, the sample included", { skip: web.skip }, async () => {
  const { page, errors } = await open();
  await rowAction(page, "Untitled Screenplay", "Delete");
  await page.getByText("Script moved to trash").first().waitFor();
  await page.getByRole("button", { name: /^Trash/ }).click();
  await trashRows(page).getByRole("row", { name: "Untitled Screenplay" }).click();
  const preview = page.getByRole("region", { name: "Trash Preview" });
  await preview.getByText("INT. WRITER'S BRAIN - DAY").waitFor({ timeout: 10000 });
  assert.equal(await preview.getByText("This script has no content").count(), 0);
  await page.close();
  assert.deepEqual(errors, []);
});

test("a script made from a project's overview, or while the trash is shown, opens in the editor", { skip: web.skip }, async () => {
  const { page, errors } = await open();
  await createProject(page, "Overview", { tooLongFirst: true });
  await row(page, "Overview").click();
  const grid = page.getByRole("region", { name: "Project" });
  await grid.getByText("No scripts yet.").waitFor();
  await grid.getByRole("button", { name: "New Script" }).click();
  await createScriptInDialog(page, "From Overview");
  await until("the new script open in the editor", async () => (await page.locator(".pl-breadcrumb-title").count()) > 0 && await openedTitle(page) === "From Overview");
  await page.locator(".pl-editor").waitFor();

  await page.getByRole("button", { name: /^Trash/ }).click();
  await page.getByRole("region", { name: "Trash Preview" }).waitFor();
  await page.keyboard.press("Control+Alt+Shift+N");
  // The dialog offers the project of the script open last, else the first by name.
  await createScriptInDialog(page, "From Trash");
  await until("the script made in the trash view open in the editor", async () => (await page.locator(".pl-breadcrumb-title").count()) > 0 && await openedTitle(page) === "From Trash");
  await row(page, "From Trash").waitFor();
  await page.close();
  assert.deepEqual(errors, []);
});

test("the focus after deleting for good, restoring and emptying the trash", { skip: web.skip }, async () => {
  const { page, errors } = await open();
  await createProject(page, "Drafts");
  for (const title of ["One", "Two", "Three"]) {
    await rowAction(page, "Drafts", "New Script");
    await createScriptInDialog(page, title);
    await row(page, title).waitFor();
  }
  for (const title of ["One", "Two", "Three"]) {
    await rowAction(page, title, "Delete");
    await until(`${title} out of the tree`, async () => (await row(page, title).count()) === 0);
  }
  await page.getByRole("button", { name: /^Trash/ }).click();
  const list = trashRows(page);
  // Newest deletion first.
  const titles = () => list.getByRole("row").evaluateAll((rows) => rows.map((r) => r.querySelector(".pl-card-title")?.textContent).join());
  await until("the three trashed scripts, newest first", async () => (await titles()) === "Three,Two,One");

  await list.getByRole("row", { name: "Two" }).hover();
  await page.getByRole("button", { name: "Delete Permanently: Two" }).click();
  await until("Two deleted", async () => (await list.getByRole("row", { name: "Two" }).count()) === 0);
  await until("the focus on the next row, One", async () => /^row:.*One/.test(await focused(page)), 5000);

  await page.getByRole("button", { name: "Restore: Three" }).click();
  await until("the focus on the restored script's row in the tree", async () => (await focused(page)) === "row:Three", 5000);
  assert.equal(await row(page, "Three").evaluate((e) => e === document.activeElement), true);
  // One slid up under the still pointer: its buttons, whose place was kept, stay hidden.
  await page.waitForTimeout(400);
  const oneControls = list.getByRole("row", { name: "One" }).locator(".pl-reveal");
  assert.equal(await oneControls.evaluate((e) => getComputedStyle(e).opacity), "0");
  await list.getByRole("row", { name: "One" }).hover({ position: { x: 20, y: 10 } });
  await until("One's buttons shown once the pointer moves over it", async () => (await oneControls.evaluate((e) => getComputedStyle(e).opacity)) === "1", 5000);

  await page.getByRole("button", { name: "Empty Trash" }).click();
  const dialog = page.getByRole("alertdialog", { name: "Empty Trash?" });
  await dialog.getByRole("button", { name: "Empty Trash" }).click();
  await dialog.waitFor({ state: "hidden" });
  await until("the focus on the empty trash", async () => /Trash is empty/.test(await focused(page)), 5000);
  await page.close();
  assert.deepEqual(errors, []);
});
