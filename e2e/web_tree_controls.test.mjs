// Web mode: the project tree's rows under the pointer and the keyboard. A press on a name does
// what it aims at (opens, or drags) and never lands on a row control that appeared under it; a
// drag onto another project is made by the core and kept after a restart; the grid is reached,
// walked and left as a tree grid is, with its row controls out of the Tab order, its counts and
// row indexes, names shown whole and drops said aloud.
import { test } from "node:test";
import assert from "node:assert/strict";
import { makeHome } from "./lib/web_server.mjs";
import { webSuite } from "./lib/web_suite.mjs";
import { storedPreferences, until } from "./lib/waiting.mjs";
import { watchCore } from "./lib/workspace.mjs";

const web = webSuite();
const SAMPLE = "Untitled Screenplay";
const LONG = "The Extraordinarily Long Title Of A Script Nobody Could Fit In A Sidebar";
const HEBREW = "מגילת אסתר בשלוש מערכות ובהרבה מאוד מילים";

/** A first start on an empty data folder in a wide window, the sample open. */
async function firstStart() {
  web.home.remove();
  web.home = makeHome();
  await web.start();
  return openPage();
}

async function openPage() {
  const page = await web.browser.newPage({ viewport: { width: 1400, height: 900 } });
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  const core = watchCore(page);
  await page.goto(web.server.url);
  const tree = page.getByRole("treegrid");
  await tree.getByRole("row").first().waitFor({ timeout: 20000 });
  const row = (name) => tree.getByRole("row", { name, exact: true });
  return { page, errors, core, tree, row };
}

/** The rows as "level:name", in the order they are drawn. */
const treeRows = (page) => page.getByRole("treegrid").getByRole("row").evaluateAll((rows) =>
  rows.sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top)
    .map((row) => `${row.getAttribute("aria-level")}:${row.querySelector(".pl-tree-label")?.textContent}`));

async function newScript(page, title) {
  await page.locator(".pl-editor").click();
  await page.keyboard.press("Control+Alt+Shift+N");
  const dialog = page.getByRole("dialog", { name: "Create New Script" });
  await dialog.getByRole("textbox", { name: "Title" }).fill(title);
  await dialog.getByRole("button", { name: "Create Script" }).click();
  await dialog.waitFor({ state: "hidden" });
}

async function newProject(page, name) {
  await page.locator(".pl-editor").click();
  await page.keyboard.press("Control+Alt+Shift+P");
  const dialog = page.getByRole("dialog", { name: "Create New Project" });
  await dialog.getByRole("textbox", { name: "Project Name" }).fill(name);
  await dialog.getByRole("button", { name: "Create Project" }).click();
  await dialog.waitFor({ state: "hidden" });
}

const breadcrumbIs = (page, title) => page.waitForFunction((t) => document.querySelector(".pl-breadcrumb-title")?.textContent === t, title);
const liveText = (page) => page.getByRole("status").filter({ hasText: /./ }).last().textContent();

test("a press in the middle of a long name opens the script and changes nothing else", { skip: web.skip }, async () => {
  const { page, errors, core, row } = await firstStart();
  await newScript(page, LONG);
  await row(LONG).waitFor();
  await row(SAMPLE).click();
  await breadcrumbIs(page, SAMPLE);

  const label = row(LONG).locator(".pl-tree-label");
  assert.ok(await label.evaluate((e) => e.scrollWidth > e.clientWidth), "the name is cut in the sidebar");
  const before = await label.boundingBox();
  const middle = { x: before.x + before.width / 2, y: before.y + before.height / 2 };
  await page.mouse.move(middle.x - 40, middle.y, { steps: 4 });
  await page.mouse.move(middle.x, middle.y, { steps: 4 });
  // The row's controls show in the room kept for them; the name has not moved or shrunk, and
  // the pointer is still on it.
  const star = row(LONG).getByRole("button", { name: "Favorite", exact: true });
  assert.equal(await star.isVisible(), true, "the star shows on hover");
  // A toggle keeps its name; its state is aria-pressed alone.
  assert.equal(await star.getAttribute("aria-pressed"), "false");
  assert.deepEqual(await label.boundingBox(), before);
  assert.equal(await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.className, middle), "pl-tree-label");
  assert.equal(await label.getAttribute("title"), LONG, "the whole name on hover");

  await page.mouse.down();
  await page.mouse.up();
  await breadcrumbIs(page, LONG);
  assert.equal(await row(LONG).getAttribute("aria-current"), "page");
  assert.equal(await star.isVisible(), true);
  assert.ok(!core.methods().includes("projects.toggleScriptFavorite"), "no favourite toggled");
  assert.equal(await page.getByRole("button", { name: /^Favorites \d/ }).count(), 0, "no favourites");

  // A right-to-left title runs right to left, so it is cut at its own end.
  await newScript(page, HEBREW);
  assert.equal(await row(HEBREW).locator(".pl-tree-label").evaluate((e) => getComputedStyle(e).direction), "rtl");
  assert.deepEqual(errors, []);
  await page.close();
});

test("a name pressed and dragged onto another project moves there, by the core, and stays after a restart", { skip: web.skip }, async () => {
  let { page, errors, core, row } = await firstStart();
  // The one project has nowhere to go, and says so.
  const sampleProject = (await treeRows(page))[0].slice(2);
  await row(sampleProject).focus();
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("Enter");
  await until("no place said", async () => (await liveText(page)) === `${sampleProject} has no other place to go.`);
  assert.deepEqual((await core.answer("projects.dropTargets")).result, []);

  await newProject(page, "Second Project");
  await row("Second Project").waitFor();
  await newScript(page, "Mover");
  await row("Mover").waitFor();

  const from = await row("Mover").locator(".pl-tree-label").boundingBox();
  const to = await row("Second Project").boundingBox();
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2, { steps: 2 });
  await page.mouse.down();
  await page.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 6 });
  await until("Second Project marked as the drop target", () => row("Second Project").getAttribute("data-drop-target"));
  await page.mouse.up();
  const { result } = await core.answer("projects.moveTreeNode");
  const second = (await core.answer("projects.createProject")).result.id;
  assert.deepEqual(result, { moved: true, move: "moveScriptBetweenProjects", parentId: second, index: 0, count: 1 });
  await until("the move said", async () => (await liveText(page)) === "Mover moved to position 1 of 1 in Second Project.");
  assert.ok(!(await treeRows(page)).includes("2:Mover"), "out of the sample project (Second Project stays closed)");
  // The press was a drag: the open script is still Mover, nothing else was asked for.
  assert.ok(!core.methods().includes("projects.toggleScriptFavorite"));

  const mover = (await core.answer("projects.createScript")).result.id;
  await until("the order stored", () => JSON.parse(storedPreferences(web.home.dataDir)?.uiOrder ?? "{}").scripts?.[second]?.[0] === mover);
  assert.deepEqual(errors, []);
  await page.close();

  await web.start();
  ({ page, errors, core, row } = await openPage());
  await row("Second Project").getByRole("button", { name: "Expand Second Project" }).click();
  await until("Mover under Second Project", async () => (await treeRows(page)).join().includes("1:Second Project,2:Mover"));
  assert.deepEqual(errors, []);
  await page.close();
});

test("the tree grid by keyboard: one tab stop, counts and indexes, whole names, drops said and focus on the moved row", { skip: web.skip }, async () => {
  const { page, errors, core, tree, row } = await firstStart();
  await newScript(page, LONG);
  await row(LONG).waitFor();
  await newScript(page, "Mover");
  await row("Mover").waitFor();
  // A second project with a script of its own, made from its row's menu (which opens it there).
  await newProject(page, "Second Project");
  await row("Second Project").hover();
  await page.getByRole("button", { name: "Actions: Second Project" }).click();
  await page.getByRole("menuitem", { name: "New Script", exact: true }).click();
  const dialog = page.getByRole("dialog", { name: "Create New Script" });
  await dialog.getByRole("textbox", { name: "Title" }).fill("Resident");
  await dialog.getByRole("button", { name: "Create Script" }).click();
  await dialog.waitFor({ state: "hidden" });
  await row("Resident").waitFor();
  const focused = () => page.evaluate(() => {
    const e = document.activeElement;
    return { role: e?.getAttribute("role") ?? e?.tagName.toLowerCase(), name: e?.getAttribute("aria-label") ?? "", inTree: !!e?.closest(".pl-tree") };
  });

  // Every row drawn carries its place among all of the tree's rows.
  const count = Number(await tree.getAttribute("aria-rowcount"));
  assert.equal(count, (await treeRows(page)).length);
  const indexes = await tree.getByRole("row").evaluateAll((rows) =>
    rows.map((r) => [Number(r.getAttribute("aria-rowindex")), Math.round(parseFloat(r.style.top) / 28) + 1]));
  for (const [index, place] of indexes) assert.equal(index, place);

  // Tab reaches a row, never a row's button; Right enters the buttons; Tab and Shift+Tab from a
  // button leave the tree.
  const section = page.getByRole("button", { name: "Private", exact: true });
  await section.focus();
  await page.keyboard.press("Tab");
  assert.equal((await focused()).role, "row");
  for (let i = 0; i < 4; i++) await page.keyboard.press("ArrowDown");
  const onRow = await focused();
  await page.keyboard.press("Tab");
  const after = await focused();
  assert.equal(after.inTree, false, "Tab left the tree");
  await page.keyboard.press("Shift+Tab");
  assert.deepEqual(await focused(), onRow, "Shift+Tab from after the tree comes back to its row");
  await page.keyboard.press("ArrowRight");
  assert.equal((await focused()).role, "button");
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("Shift+Tab");
  assert.equal((await focused()).inTree, false, "Shift+Tab from a row's button left the tree");
  await page.keyboard.press("Tab");
  assert.equal((await focused()).role, "row");

  // The focused row has a ring; a truncated name shows whole beside it; names run in their own
  // direction.
  await row(LONG).focus();
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowUp");
  assert.equal((await focused()).name, LONG);
  const ring = await row(LONG).evaluate((e) => { const s = getComputedStyle(e); return [s.outlineStyle, parseFloat(s.outlineWidth)]; });
  assert.equal(ring[0], "solid");
  assert.ok(ring[1] >= 2, `ring ${ring[1]} px`);
  assert.equal(await page.locator(".pl-tree-name-tip").textContent(), LONG);
  assert.equal(await row(LONG).locator(".pl-tree-label").getAttribute("dir"), "auto");

  // A keyboard drag: the places are controls beside the grid, not rows; the start, a cancel and
  // the drop are said; after the drop the moved row has the focus.
  await row("Mover").focus();
  await page.keyboard.press("ArrowRight");
  assert.equal((await focused()).name, "Drag Mover");
  await page.keyboard.press("Enter");
  await until("a drop place focused", async () => /^(Insert|Drop)/.test((await focused()).name));
  assert.equal((await focused()).role, "button");
  assert.equal(await tree.getByRole("row").evaluateAll((rows) => rows.filter((r) => !r.hasAttribute("aria-level")).length), 0);
  await until("the drag said", async () => (await liveText(page)).startsWith("Dragging Mover."));
  await page.keyboard.press("Escape");
  await until("the cancel said", async () => (await liveText(page)) === "Drag cancelled. Mover stays where it was.");
  assert.equal((await focused()).name, "Mover");

  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("Enter");
  await until("a drop place focused", async () => /^(Insert|Drop)/.test((await focused()).name));
  for (let i = 0; i < 10 && (await focused()).name !== "Drop on Second Project"; i++) await page.keyboard.press("ArrowDown");
  assert.equal((await focused()).name, "Drop on Second Project");
  await page.keyboard.press("Enter");
  const { result } = await core.answer("projects.moveTreeNode");
  assert.deepEqual([result.moved, result.index, result.count], [true, 1, 2]);
  await until("the drop said", async () => (await liveText(page)) === "Mover moved to position 2 of 2 in Second Project.");
  await until("the moved row focused", async () => { const f = await focused(); return f.role === "row" && f.name === "Mover"; });
  assert.ok((await treeRows(page)).join().includes("1:Second Project,2:Resident,2:Mover"));

  // Dropped into a closed project, the row is not shown: the focus goes to that project's row.
  const sampleProject = (await treeRows(page))[0].slice(2);
  await row(sampleProject).focus();
  await page.keyboard.press("ArrowLeft");
  await until("the sample project closed", async () => (await row(sampleProject).getAttribute("aria-expanded")) === "false");
  await row("Mover").focus();
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("Enter");
  await until("a drop place focused", async () => /^(Insert|Drop)/.test((await focused()).name));
  for (let i = 0; i < 10 && (await focused()).name !== `Drop on ${sampleProject}`; i++) await page.keyboard.press("ArrowUp");
  await page.keyboard.press("Enter");
  assert.equal((await core.answer("projects.moveTreeNode")).result.move, "moveScriptBetweenProjects");
  await until("the project's row focused", async () => { const f = await focused(); return f.role === "row" && f.name === sampleProject; });
  assert.deepEqual(errors, []);
  await page.close();
});
