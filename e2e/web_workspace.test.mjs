// Web mode: the workspace driven as a writer does, by role and visible text. Projects and
// scripts are made, typed into, renamed, reordered by pointer and by keyboard, moved, marked as
// favourites, trashed, restored and emptied; after a restart of the server the tree, its order,
// the open nodes, the sidebar width and the last open script are as they were. The same story
// runs wide and, at 700 px, through the navigation drawer.
import { test } from "node:test";
import assert from "node:assert/strict";
import { onScreen } from "./lib/editor_state.mjs";
import { makeHome } from "./lib/web_server.mjs";
import { webSuite } from "./lib/web_suite.mjs";
import { storedPreferences, until } from "./lib/waiting.mjs";
import { watchCore } from "./lib/workspace.mjs";

const web = webSuite();

async function open(width) {
  const page = await web.browser.newPage({ viewport: { width, height: 900 } });
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  const core = watchCore(page);
  await page.goto(web.server.url);
  await page.waitForFunction(() => document.querySelector(".pl-main-sidebar, .pl-narrow"), null, { timeout: 20000 });
  return { page, errors, core };
}

/** The core's answer to the next drop, which must have moved the node named `name`. */
async function moved(core, name) {
  const { result } = await core.answer("projects.moveTreeNode");
  assert.equal(result.moved, true, `${name} moved`);
  return result;
}

/** The tree's rows, as "level:name". */
const treeRows = (page) => page.getByRole("treegrid").getByRole("row").evaluateAll((rows) =>
  rows.map((row) => `${row.getAttribute("aria-level")}:${row.querySelector(".pl-tree-label")?.textContent}`));

function workspace(page, narrow) {
  const tree = () => page.getByRole("treegrid");
  const row = (name) => tree().getByRole("row", { name, exact: true });
  return {
    row,
    /** A group row ("Scenes"), named with its count. */
    group: (name) => tree().getByRole("row", { name: new RegExp(`^${name}, \\d+$`) }),
    /** Shows the sidebar's content: on the narrow layout, opens the navigation drawer. */
    async sidebar() {
      if (!narrow) return;
      if (await page.getByRole("dialog", { name: "Open navigation menu" }).isVisible()) return;
      await page.getByRole("button", { name: "Open navigation menu" }).click();
      await page.getByRole("dialog", { name: "Open navigation menu" }).waitFor();
    },
    /** Back to the main area: on the narrow layout, closes the drawer. */
    async main() {
      const drawer = page.getByRole("dialog", { name: "Open navigation menu" });
      if (narrow && await drawer.isVisible()) {
        // A press outside the drawer closes it, wherever the focus is.
        await page.mouse.click(page.viewportSize().width - 10, 450);
        await drawer.waitFor({ state: "hidden" });
      }
    },
    async rowAction(name, item) {
      await this.sidebar();
      await row(name).hover();
      await page.getByRole("button", { name: `Actions: ${name}` }).click();
      await page.getByRole("menuitem", { name: item, exact: true }).click();
    },
    async newScript(title, viaShortcut) {
      if (viaShortcut) await page.keyboard.press("Control+Alt+Shift+N");
      const dialog = page.getByRole("dialog", { name: "Create New Script" });
      await dialog.getByRole("textbox", { name: "Title" }).fill(title);
      await dialog.getByRole("button", { name: "Create Script" }).click();
      await dialog.waitFor({ state: "hidden" });
    },
  };
}

async function story(width) {
  const narrow = width < 768;
  // Each run starts from an empty data folder.
  web.home.remove();
  web.home = makeHome();
  await web.start();
  let { page, errors, core } = await open(width);
  let ws = workspace(page, narrow);

  // A project from the header's button, a second one from its shortcut.
  await ws.sidebar();
  const newProject = page.getByRole("button", { name: "Create new project" });
  await newProject.click();
  let dialog = page.getByRole("dialog", { name: "Create New Project" });
  const isFocused = (locator) => locator.evaluate((e) => e === document.activeElement);
  await until("the name field has the focus", () => isFocused(dialog.getByRole("textbox", { name: "Project Name" })), 5000);
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "hidden" });
  await until("focus back on the button that opened the dialog", () => isFocused(newProject), 5000);
  await newProject.click();
  await dialog.getByText("Note: Your project will be saved locally. Sign in to sync across devices.").waitFor();
  const create = dialog.getByRole("button", { name: "Create Project" });
  assert.equal(await create.isDisabled(), true, "nothing to create without a name");
  await dialog.getByRole("textbox", { name: "Project Name" }).fill("  Season One  ");
  await page.keyboard.press("Enter");
  await dialog.waitFor({ state: "hidden" });
  await ws.sidebar();
  await ws.row("Season One").waitFor();

  // Three scripts: one from the project's menu (preselected), two from the shortcut, which
  // preselects the project of the open script.
  await ws.rowAction("Season One", "New Script");
  await page.getByRole("dialog", { name: "Create New Script" }).getByRole("button", { name: /Season One/ }).waitFor();
  await ws.newScript("Pilot", false);
  await ws.main();
  await page.locator(".pl-editor").click();
  await ws.newScript("Middle", true);
  await ws.main();
  await page.locator(".pl-editor").click();
  await ws.newScript("Finale", true);
  await ws.sidebar();
  assert.deepEqual((await treeRows(page)).filter((r) => r.startsWith("2:")).slice(-3), ["2:Pilot", "2:Middle", "2:Finale"]);

  // Type into Pilot, then rename it.
  await ws.row("Pilot").click();
  await page.waitForFunction(() => document.querySelector(".pl-breadcrumb-title")?.textContent === "Pilot" || document.querySelector(".pl-narrow-title-text")?.textContent === "Pilot");
  await ws.main();
  await page.locator(".pl-editor").click();
  await page.keyboard.press("Control+End");
  await page.keyboard.type("INT. WRITERS ROOM - NIGHT");
  await page.evaluate(() => window.__penloreEditor.stream.whenIdle());
  await ws.main();
  await ws.rowAction("Pilot", "Rename");
  dialog = page.getByRole("dialog", { name: "Rename" });
  const field = dialog.getByRole("textbox", { name: "Rename" });
  assert.equal(await field.inputValue(), "Pilot");
  await field.fill("Pilot Episode");
  await dialog.getByRole("button", { name: "Save" }).click();
  await dialog.waitFor({ state: "hidden" });
  await ws.sidebar();
  await ws.row("Pilot Episode").waitFor();

  // Reorder: Finale dragged above Pilot Episode, then Middle moved above Pilot Episode by keyboard.
  const pilotBox = await ws.row("Pilot Episode").boundingBox();
  await ws.row("Finale").dragTo(ws.row("Pilot Episode"), { targetPosition: { x: pilotBox.width / 2, y: 2 } });
  assert.equal((await moved(core, "Finale")).move, "reorderScript");
  await until("Finale above Pilot Episode", async () => (await treeRows(page)).join() .includes("2:Finale,2:Pilot Episode,2:Middle"));
  await ws.row("Middle").getByRole("button", { name: "Drag Middle" }).focus();
  await page.keyboard.press("Enter");
  // The first drop target offered is the one before the dragged row's own position; walk up to
  // the place between Finale and Pilot Episode, waiting each time for the focus to move.
  const focusedLabel = () => page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? "");
  let target = await until("a drop target focused", async () => /^Insert|^Drop/.test(await focusedLabel()) && focusedLabel());
  for (let i = 0; i < 8 && !/Insert between Finale and Pilot Episode/.test(target); i++) {
    const before = target;
    await page.keyboard.press("ArrowUp");
    target = await until("the next drop target focused", async () => { const now = await focusedLabel(); return now !== before && now; }, 5000);
  }
  assert.match(target, /Insert between Finale and Pilot Episode/);
  await page.keyboard.press("Enter");
  const middle = await moved(core, "Middle");
  assert.deepEqual([middle.move, middle.index, middle.count], ["reorderScript", 1, 3]);
  await until("Middle between Finale and Pilot Episode", async () => (await treeRows(page)).join().includes("2:Finale,2:Middle,2:Pilot Episode"));

  // A second project; Middle dropped on it moves there.
  await ws.main();
  await page.locator(".pl-editor").click();
  await page.keyboard.press("Control+Alt+Shift+P");
  dialog = page.getByRole("dialog", { name: "Create New Project" });
  await dialog.getByRole("textbox", { name: "Project Name" }).fill("Season Two");
  await dialog.getByRole("button", { name: "Create Project" }).click();
  await dialog.waitFor({ state: "hidden" });
  await ws.sidebar();
  await ws.row("Middle").dragTo(ws.row("Season Two"));
  assert.equal((await moved(core, "Middle")).move, "moveScriptBetweenProjects");
  await until("Middle out of Season One", async () => !(await treeRows(page)).includes("2:Middle"));
  await ws.row("Season Two").getByRole("button", { name: "Expand Season Two" }).click();
  await until("Middle under Season Two", async () => (await treeRows(page)).join().includes("1:Season Two,2:Middle"));

  // A favourite, found under Favorites with its badge.
  await ws.row("Pilot Episode").hover();
  await ws.row("Pilot Episode").getByRole("button", { name: "Favorite", exact: true }).click();
  await page.getByRole("button", { name: "Favorites 1" }).click();
  await page.getByRole("grid", { name: "Favorites" }).getByRole("row", { name: "Pilot Episode" }).waitFor();

  // A script to the trash and back.
  await ws.rowAction("Middle", "Delete");
  await page.getByText("Script moved to trash").first().waitFor();
  await ws.sidebar();
  await page.getByRole("button", { name: /^Trash/ }).click();
  await ws.main();
  const trash = page.getByRole("grid", { name: "Trash" });
  await trash.getByRole("row", { name: "Middle" }).click();
  if (!narrow) await page.getByRole("region", { name: "Trash Preview" }).getByText("This script has no content").waitFor();
  await page.getByRole("button", { name: "Restore: Middle" }).click();
  await page.getByText("Trash is empty").first().waitFor();
  await ws.sidebar();
  await until("Middle restored", async () => (await treeRows(page)).join().includes("1:Season Two,2:Middle"));

  // A project with a script goes to the trash; emptying the trash deletes it for good.
  await ws.rowAction("Season Two", "Delete");
  await page.getByText("Project moved to trash").first().waitFor();
  await ws.sidebar();
  await page.getByRole("button", { name: /^Trash/ }).click();
  await ws.main();
  await trash.getByRole("row", { name: "Middle" }).waitFor();
  await page.getByRole("button", { name: "Empty Trash" }).click();
  dialog = page.getByRole("alertdialog", { name: "Empty Trash?" });
  await dialog.getByRole("button", { name: "Empty Trash" }).click();
  await page.getByText("Trash is empty").first().waitFor();

  // Back to Pilot Episode; on the wide layout the sidebar is made wider.
  await ws.sidebar();
  await ws.row("Pilot Episode").click();
  await ws.main();
  await page.waitForFunction(() => [...document.querySelectorAll(".pl-breadcrumb-title, .pl-narrow-title-text")].some((e) => e.textContent === "Pilot Episode"));
  let sidebarWidth = null;
  if (!narrow) {
    const handle = await page.getByRole("separator").first().boundingBox();
    await page.mouse.move(handle.x, handle.y + 300);
    await page.mouse.down();
    await page.mouse.move(handle.x + 40, handle.y + 300, { steps: 4 });
    await page.mouse.move(handle.x + 70, handle.y + 300, { steps: 4 });
    await page.mouse.up();
    sidebarWidth = (await page.locator("aside.pl-main-sidebar").boundingBox()).width;
    assert.ok(sidebarWidth > 0.13 * width + 40, `the sidebar grew (${sidebarWidth})`);
  }
  await ws.sidebar();
  const treeBefore = await treeRows(page);
  assert.ok(treeBefore.join().includes("1:Season One,2:Finale,2:Pilot Episode"), treeBefore.join());
  assert.ok(!treeBefore.includes("1:Season Two"));
  await until("the preferences stored", () => {
    const prefs = storedPreferences(web.home.dataDir);
    return prefs && prefs.activeScriptId && JSON.parse(prefs.uiOrder ?? "{}").scripts &&
      (narrow || Math.abs(prefs.mainSidebarWidth / 100 * width - sidebarWidth) < 3);
  });
  assert.deepEqual(errors, []);
  await page.close();

  // After a restart: the same tree in the same order with the same open nodes, the sidebar's
  // width, the last script open with what was typed, and the favourite.
  await web.start();
  ({ page, errors, core } = await open(width));
  ws = workspace(page, narrow);
  await page.waitForFunction(() => [...document.querySelectorAll(".pl-breadcrumb-title, .pl-narrow-title-text")].some((e) => e.textContent === "Pilot Episode"), null, { timeout: 20000 });
  await page.waitForFunction(() => document.querySelectorAll(".pl-editor > .pl-block").length > 0);
  assert.ok((await onScreen(page)).some((b) => b.text === "INT. WRITERS ROOM - NIGHT"), "the typed text is back");
  await ws.sidebar();
  assert.deepEqual(await treeRows(page), treeBefore);
  // A favourite's star shows on its row without hovering it.
  await ws.row("Pilot Episode").getByRole("button", { name: "Favorite", pressed: true, exact: true }).waitFor();
  if (!narrow) {
    const restored = (await page.locator("aside.pl-main-sidebar").boundingBox()).width;
    assert.ok(Math.abs(restored - sidebarWidth) < 3, `sidebar width ${restored} vs ${sidebarWidth}`);
  }
  assert.equal(await page.getByRole("button", { name: "Favorites 1" }).count(), 1);
  assert.deepEqual(errors, []);
  await page.close();
  await web.server.stop();
  web.server = null;
}

/** A first start on an empty data folder, in a wide window: the sample project open. */
async function firstStartWide() {
  web.home.remove();
  web.home = makeHome();
  await web.start();
  const { page, errors, core } = await open(1400);
  return { page, errors, core, ws: workspace(page, false) };
}

test("the workspace story, wide", { skip: web.skip }, () => story(1400));

test("a script's scenes, characters and locations in the tree and in their list views", { skip: web.skip }, async () => {
  const { page, errors, ws } = await firstStartWide();
  const title = "Untitled Screenplay";
  // The sample's entities are extracted once it is open; then its row can be expanded.
  const expand = ws.row(title).getByRole("button", { name: `Expand ${title}` });
  await expand.waitFor({ timeout: 20000 });
  await expand.click();
  await until("the script's groups", async () => (await treeRows(page)).join().includes("3:Scenes,3:Characters,3:Locations"));
  const badge = async (name) => Number(await ws.group(name).locator(".pl-badge").textContent());
  const scenes = await badge("Scenes");
  assert.ok(scenes > 1, `scenes ${scenes}`);
  // A group's name carries its count.
  assert.equal(await ws.group("Scenes").getAttribute("aria-label"), `Scenes, ${scenes}`);

  // A group expanded lists its entries, characters by name.
  await ws.group("Characters").getByRole("button", { name: "Expand Characters" }).click();
  await until("the characters listed", async () => (await treeRows(page)).filter((r) => r.startsWith("4:")).length === 0 ? null : true);
  const names = (await treeRows(page)).filter((r) => r.startsWith("4:")).map((r) => r.slice(2));
  assert.equal(names.length, await badge("Characters"));
  assert.deepEqual(names, [...names].sort((a, b) => a.localeCompare(b, "en")));

  // Choosing a group opens its list view with one card per record; a card opens the script.
  await ws.group("Scenes").click();
  const grid = page.getByRole("grid", { name: "Scenes" });
  await grid.waitFor();
  assert.equal(await grid.getByRole("row").count(), scenes);
  await ws.group("Locations").click();
  await page.getByRole("grid", { name: "Locations" }).waitFor();
  assert.equal(await page.getByRole("grid", { name: "Locations" }).getByRole("row").count(), await badge("Locations"));
  await page.getByRole("grid", { name: "Locations" }).getByRole("row").first().click();
  await page.waitForFunction((t) => document.querySelector(".pl-breadcrumb-title")?.textContent === t, title);
  assert.deepEqual(errors, []);
  await page.close();
});
test("the workspace story at 700 px with the navigation drawer", { skip: web.skip }, () => story(700));

test("the tree by keyboard, and a pointer drag with its floating label", { skip: web.skip }, async () => {
  const { page, errors, core, ws } = await firstStartWide();
  const sample = "Untitled Screenplay";
  await ws.row(sample).waitFor({ timeout: 20000 });
  await page.locator(".pl-editor").click();
  await ws.newScript("Second", true);
  await until("the new script in the tree", async () => (await treeRows(page)).includes("2:Second"));
  const project = (await treeRows(page))[0].slice(2);
  const focused = () => page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? "");
  const focusedIs = (name) => until(`${name} focused`, async () => (await focused()) === name, 5000);

  // Arrows walk the rows, Home goes to the first; Left closes an open project, Right opens it.
  await ws.row(project).focus();
  await page.keyboard.press("ArrowDown");
  await focusedIs(sample);
  await page.keyboard.press("ArrowDown");
  await focusedIs("Second");
  await page.keyboard.press("ArrowLeft");
  await focusedIs(project);
  await page.keyboard.press("ArrowLeft");
  await until("the project closed", async () => (await ws.row(project).getAttribute("aria-expanded")) === "false" && !(await treeRows(page)).includes("2:Second"));
  await page.keyboard.press("ArrowRight");
  await until("the project open", async () => (await treeRows(page)).includes("2:Second"));
  await page.keyboard.press("End");
  await focusedIs("Second");
  await page.keyboard.press("Home");
  await focusedIs(project);
  // Typing a name's first letter finds it; Enter opens the script.
  await page.keyboard.press("u");
  await focusedIs(sample);
  await page.keyboard.press("Enter");
  await page.waitForFunction((t) => document.querySelector(".pl-breadcrumb-title")?.textContent === t, sample);
  assert.equal(await ws.row(sample).getAttribute("aria-current"), "page");
  // One tab stop: Tab leaves the tree.
  await ws.row(sample).focus();
  await page.keyboard.press("Tab");
  await until("the focus out of the tree", () => page.evaluate(() => !document.activeElement?.closest('[role="treegrid"]')), 5000);

  // A pointer drag starts after 8 px, shows the title beside the pointer, and drops on the row under it.
  const from = await ws.row("Second").boundingBox();
  const to = await ws.row(sample).boundingBox();
  const floating = page.locator(".pl-drag-floating");
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
  await page.mouse.down();
  await page.mouse.move(from.x + from.width / 2 + 3, from.y + from.height / 2 + 3);
  assert.equal(await floating.count(), 0, "no drag before 8 px");
  await page.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 4 });
  await floating.waitFor();
  assert.equal(await floating.textContent(), "Second");
  assert.equal(await page.locator(".pl-tree").getAttribute("data-drag-over"), "true");
  // Escape gives the drag up; the release then does nothing.
  await page.keyboard.press("Escape");
  await floating.waitFor({ state: "detached" });
  await page.mouse.up();
  assert.deepEqual((await treeRows(page)).slice(1, 3), [`2:${sample}`, "2:Second"]);
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
  await page.mouse.down();
  await page.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 4 });
  await page.mouse.up();
  const { params } = await core.answer("projects.moveTreeNode");
  assert.equal(params.position, "on");
  await until("Second dropped in the place of the sample", async () => (await treeRows(page)).slice(1, 3).join() === `2:Second,2:${sample}`);
  // The drop chose nothing: the open script is still the sample.
  assert.equal(await page.locator(".pl-breadcrumb-title").textContent(), sample);
  assert.deepEqual(errors, []);
  await page.close();
});
