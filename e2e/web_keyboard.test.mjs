// Web mode by keyboard alone: from the first-start workspace, Tab reaches every control, each
// composite widget (the script toolbar, the formatting bar, the project tree) is one tab stop
// whose items the arrow keys reach, and every menu and dialog opens and closes by keys with the
// focus back where it was. A drag in the tree, a delete from a row's menu, a restore from the
// trash and emptying the trash are done by keys too, each leaving the focus on a named control.
import { test } from "node:test";
import assert from "node:assert/strict";
import { storedPreferences, until } from "./lib/waiting.mjs";
import { openWorkspace, text } from "./lib/workspace.mjs";
import { webSuite } from "./lib/web_suite.mjs";

const web = webSuite();
const en = (path) => text("en", path);

/** What holds the focus: its role and name, and the composite widget, menu or dialog around it. */
const focused = (page) => page.evaluate(() => {
  const el = document.activeElement;
  if (!el || el === document.body) return { name: "", role: "", inEditor: false, composite: null, menu: null, dialog: null };
  // The name as a screen reader gives it, near enough: the label, else the text it shows.
  const shownText = (node) => { const copy = node.cloneNode(true); copy.querySelectorAll("[aria-hidden=true]").forEach((e) => e.remove()); return copy.textContent; };
  const labelledBy = el.getAttribute("aria-labelledby")?.split(/\s+/).map((id) => document.getElementById(id)).filter(Boolean);
  const name = (el.getAttribute("aria-label") ?? (labelledBy?.length ? labelledBy.map(shownText).join(" ") : shownText(el)) ?? "").trim();
  const composite = el.closest("[role=toolbar], [role=treegrid], [role=grid], [role=tablist]");
  return {
    name,
    role: el.getAttribute("role") ?? el.tagName.toLowerCase(),
    inEditor: !!el.closest(".pl-editor"),
    composite: composite ? `${composite.getAttribute("role")}:${composite.getAttribute("aria-label") ?? composite.className}` : null,
    menu: el.closest("[role=menu]")?.getAttribute("aria-labelledby") ?? (el.closest("[role=menu]") ? "menu" : null),
    dialog: el.closest("[role=dialog], [role=alertdialog]")?.getAttribute("aria-label") ?? el.closest("[role=dialog], [role=alertdialog]")?.querySelector("h1, h2, [slot=title]")?.textContent ?? null,
  };
});

/** Presses `key` and resolves to the new focus once it has moved (or after a short while, when it stays). */
async function press(page, key) {
  const before = await page.evaluateHandle(() => document.activeElement);
  await page.keyboard.press(key);
  const moved = await page.waitForFunction((el) => document.activeElement !== el, before, { timeout: 1500 }).then(() => true, () => false);
  await before.dispose();
  if (moved) await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
  return focused(page);
}

/** Presses `key` until the focus matches `wanted` (a name, or a test of the focus), at most `limit` times. */
async function pressUntil(page, key, wanted, limit = 40) {
  const matches = (f) => (typeof wanted === "function" ? wanted(f) : f.name === wanted);
  let now = await focused(page);
  const path = [];
  for (let i = 0; i < limit && !matches(now); i++) {
    // A key pressed in the editor edits the script: the walk stops at its edge.
    if (now.inEditor) break;
    now = await press(page, key);
    path.push(`${now.role} "${now.name.slice(0, 40)}"`);
  }
  assert.ok(matches(now), `${key} did not reach ${wanted}, passing ${path.join(", ")}`);
  return now;
}

/** Every control a writer can use on the page now, that has not had the focus yet. */
const unreachedControls = (page) => page.evaluate(() => {
  const selector = "button, a[href], input, select, textarea, [role=button], [role=tab], [role=switch], [role=slider], [role=row], [tabindex]:not([tabindex='-1'])";
  const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== "hidden" && !el.closest("[inert], [aria-hidden=true], [hidden]");
  return [...document.querySelectorAll(selector)]
    // The document itself, and the buttons inside the rows of the tree and of grids, which the rows lead to.
    .filter((el) => !el.closest(".pl-editor") && !(el.closest("[role=treegrid] [role=row], [role=grid] [role=row]") && el.getAttribute("role") !== "row"))
    .filter((el) => shown(el) && !el.matches(":disabled, [aria-disabled=true]") && !el.hasAttribute("data-kb-reached"))
    .map((el) => `${el.getAttribute("role") ?? el.tagName.toLowerCase()} "${(el.getAttribute("aria-label") ?? el.textContent).trim()}"`);
});

/** Walks a composite widget's items with `key` until the focus comes back or stays; their names. */
async function walkItems(page, key) {
  const names = [(await focused(page)).name];
  for (let i = 0; i < 30; i++) {
    const now = await press(page, key);
    if (names.includes(now.name)) break;
    names.push(now.name);
  }
  return names;
}

/** Escape then Tab: the focus leaves the editor for the next control (Tab alone turns the element). */
async function leaveEditorByKeys(page) {
  if (!(await focused(page)).inEditor) return;
  await press(page, "Escape");
  await press(page, "Tab");
  await until("the focus out of the editor", async () => { const f = await focused(page); return f.role && !f.inEditor; }, 5000);
}

test("the first-start workspace by keyboard alone", { skip: web.skip, timeout: 180000 }, async () => {
  const { server } = await web.startOnNewHome();
  const { page, errors } = await openWorkspace(web.browser, server.url);
  await page.evaluate(() => document.addEventListener("focusin", (e) => e.target instanceof Element && e.target.setAttribute("data-kb-reached", ""), true));
  // The first start opens the sample with the caret in it; Escape then Tab leaves the editor.
  const leaveEditor = () => leaveEditorByKeys(page);
  assert.equal((await focused(page)).inEditor, true, "the sample has the focus");
  await leaveEditor();

  // From the control the editor was left for, Tab round the page until it comes back to the
  // editor: each composite widget is one stop, and its items are walked with its arrow keys when
  // the walk enters it.
  const stops = [];
  const widgets = new Map();
  let now = await focused(page);
  for (let i = 0; i < 60 && !now.inEditor; i++, now = await press(page, "Tab")) {
    if (!now.role) continue;
    stops.push(now.composite ?? `${now.role} "${now.name}"`);
    if (now.composite && !widgets.has(now.composite)) {
      const vertical = /^(treegrid|grid|tablist)/.test(now.composite);
      widgets.set(now.composite, await walkItems(page, vertical ? "ArrowDown" : "ArrowRight"));
    }
  }
  assert.equal((await focused(page)).inEditor, true, `Tab came round to the editor; stops: ${stops.join(", ")}`);
  assert.equal(new Set(stops).size, stops.length, `each widget is one tab stop: ${stops.join(", ")}`);
  const toolbar = `toolbar:${en("scriptToolbar.toggles.toolbar")}`;
  assert.deepEqual(widgets.get(toolbar), [en("scriptToolbar.layout.tooltip"), en("scriptToolbar.pagination.show"), en("scriptToolbar.outline.hide"), en("scriptToolbar.commenting.enable"), en("scriptToolbar.focusMode.enable"), en("scriptToolbar.history.tooltip"), en("scriptToolbar.statistics.tooltip"), en("scriptToolbar.moreOptions.tooltip")]);
  assert.deepEqual(widgets.get(`treegrid:${en("mainSidebar.privateSection")}`)?.slice(0, 2), ["Your First Project", "Untitled Screenplay"]);
  assert.deepEqual(await unreachedControls(page), [], "every control has been reached");

  /** Opens a menu from the focused control with `key`, closes it with Escape, and checks the focus came back. */
  async function menuRoundTrip(opener, key = "Enter") {
    assert.equal((await focused(page)).name, opener);
    await press(page, key);
    const inside = await until(`a menu open from "${opener}"`, async () => { const f = await focused(page); return f.menu ? f : null; }, 5000);
    await press(page, "Escape");
    await until(`the focus back on "${opener}"`, async () => (await focused(page)).name === opener, 5000);
    return inside;
  }

  // The account menu with its Theme and Language submenus: each submenu opens with the arrow
  // and closes with Escape, back on its item; Escape then closes the menu, back on the button.
  await leaveEditor();
  await pressUntil(page, "Tab", en("mainSidebar.userMenu.guest"));
  await press(page, "Enter");
  await until("the account menu open", async () => (await focused(page)).menu, 5000);
  await pressUntil(page, "ArrowDown", en("mainSidebar.userMenu.theme.title"), 4);
  // A submenu opens on its current choice.
  for (const [title, chosen] of [["mainSidebar.userMenu.theme.title", en("mainSidebar.userMenu.theme.system")], ["mainSidebar.userMenu.language.title", "English"]]) {
    await pressUntil(page, "ArrowDown", en(title), 4);
    await press(page, "ArrowRight");
    await until(`the ${title} submenu open on its current choice (${chosen})`, async () => (await focused(page)).name === chosen, 5000);
    await press(page, "Escape");
    await until(`back on ${en(title)}`, async () => (await focused(page)).name === en(title), 5000);
  }
  await press(page, "Escape");
  await until("the focus back on the account button", async () => (await focused(page)).name === en("mainSidebar.userMenu.guest"), 5000);

  // The new-project dialog: the name field has the focus; Escape closes it, back on the button.
  await pressUntil(page, "Tab", en("mainSidebar.header.createNewProject"), 3);
  await press(page, "Enter");
  const nameField = page.getByRole("dialog", { name: en("modals.newProject.title") }).getByRole("textbox", { name: en("modals.newProject.projectNameLabel") });
  await until("the name field has the focus", () => nameField.evaluate((el) => el === document.activeElement), 5000);
  await press(page, "Escape");
  await until("the focus back on the new-project button", async () => (await focused(page)).name === en("mainSidebar.header.createNewProject"), 5000);

  // A tree row's menu, reached from the row by the arrow keys. The tree's tab stop is its
  // focused row, never one of the buttons inside the rows.
  const intoTree = await pressUntil(page, "Tab", (f) => f.composite?.startsWith("treegrid:"), 8);
  assert.equal(intoTree.role, "row", `Tab entered the tree on ${intoTree.role} "${intoTree.name}"`);
  await pressUntil(page, "ArrowDown", "Untitled Screenplay", 8);
  const actions = `${en("mainSidebar.treeItem.actions")}: Untitled Screenplay`;
  await pressUntil(page, "ArrowRight", actions, 8);
  const rowMenu = await menuRoundTrip(actions);
  assert.equal(rowMenu.name, en("mainSidebar.treeItem.rename"));

  // The help dialog from the footer, closed by Escape, back on its button.
  await pressUntil(page, "Tab", en("mainSidebar.footer.help"), 4);
  await press(page, "Enter");
  await page.getByRole("dialog", { name: en("modals.help.title") }).waitFor();
  await press(page, "Escape");
  await page.getByRole("dialog", { name: en("modals.help.title") }).waitFor({ state: "hidden" });
  await until("the focus back on Help", async () => (await focused(page)).name === en("mainSidebar.footer.help"), 5000);

  // Back into the toolbar, where its last focused item (More options) takes the focus again.
  // A toggle there is named by what a press does and keeps the focus while its name changes.
  const intoToolbar = await pressUntil(page, "Tab", (f) => f.composite === toolbar);
  assert.equal(intoToolbar.name, en("scriptToolbar.moreOptions.tooltip"));
  await pressUntil(page, "ArrowLeft", en("scriptToolbar.focusMode.enable"), 6);
  await page.keyboard.press("Space");
  await until("focus mode on", async () => (await focused(page)).name === en("scriptToolbar.focusMode.disable"), 5000);
  await page.keyboard.press("Space");
  await until("focus mode off", async () => (await focused(page)).name === en("scriptToolbar.focusMode.enable"), 5000);

  // The toolbar's menus.
  await pressUntil(page, "ArrowLeft", en("scriptToolbar.layout.tooltip"), 9);
  await menuRoundTrip(en("scriptToolbar.layout.tooltip"));
  await pressUntil(page, "ArrowRight", en("scriptToolbar.moreOptions.tooltip"), 9);
  const moreOptions = await menuRoundTrip(en("scriptToolbar.moreOptions.tooltip"));
  assert.equal(moreOptions.name, en("scriptToolbar.moreOptions.importFountain"));

  // Unlocked, the toolbar shows while the focus is in it and hides once the focus has left.
  await pressUntil(page, "ArrowLeft", en("scriptToolbar.layout.tooltip"), 9);
  await press(page, "Enter");
  await until("the layout menu open", async () => (await focused(page)).menu, 5000);
  await pressUntil(page, "ArrowDown", en("scriptToolbar.layout.lockToolbars"), 4);
  await press(page, "Enter");
  const zone = page.locator(".pl-bar-zone-top");
  await until("the toolbar unlocked, shown while it has the focus", async () =>
    (await zone.getAttribute("class")).includes("pl-bar-zone-auto") && (await zone.getAttribute("data-visible")) !== null && (await focused(page)).composite === toolbar, 5000);
  // The title page's bar stands between the toolbar and the document.
  await press(page, "Tab");
  assert.equal((await focused(page)).name, en("editor.titlePage.expandTitlePage"));
  await press(page, "Tab");
  assert.equal((await focused(page)).inEditor, true);
  await until("the toolbar hidden once the focus left it", async () => (await zone.getAttribute("data-visible")) === null, 5000);

  assert.deepEqual(errors, []);
  await page.close();
});

/** Presses `key` until the focused control's name is `wanted`; for a control whose name changes
 * in place (a keyboard drag's drop place), so each press waits for the name to change. */
async function stepUntilNamed(page, key, wanted, limit = 12) {
  const seen = [];
  let now = await focused(page);
  for (let i = 0; i < limit && now.name !== wanted; i++) {
    const before = now.name;
    seen.push(before);
    await page.keyboard.press(key);
    now = await until(`${key} to move on from "${before}"`, async () => { const f = await focused(page); return f.name !== before ? f : null; }, 3000);
  }
  assert.equal(now.name, wanted, `${key} passed ${seen.join(", ")}`);
  return now;
}

test("a drop, a delete, a restore and emptying the trash by keyboard alone", { skip: web.skip, timeout: 180000 }, async () => {
  const { home, server } = await web.startOnNewHome();
  const { page, errors, core } = await openWorkspace(web.browser, server.url);
  const tree = page.getByRole("treegrid", { name: en("mainSidebar.privateSection") });
  const row = (name) => tree.getByRole("row", { name, exact: true });
  const leaveEditor = () => leaveEditorByKeys(page);
  /** The focus, checked to be on the expected control and never on the page's body. */
  const focusIs = async (what, test) => {
    let last = null;
    try {
      return await until(what, async () => { last = await focused(page); return last.role && test(last) ? last : null; }, 5000);
    } catch (error) {
      throw new Error(`${error.message}; the focus is on ${last.role ? `${last.role} "${last.name}"` : "the page's body"}`);
    }
  };
  const isRow = (name) => (f) => f.role === "row" && f.name === name && f.composite === `treegrid:${en("mainSidebar.privateSection")}`;
  const SAMPLE = "Untitled Screenplay";

  // Two more scripts in the sample's project, made from the new-script shortcut and its dialog.
  const ids = {};
  for (const title of ["Alpha", "Beta"]) {
    await page.keyboard.press("Control+Alt+Shift+N");
    const dialog = page.getByRole("dialog", { name: en("modals.newScript.title") });
    await until("the title field focused", () => dialog.getByRole("textbox", { name: en("modals.newScript.titleLabel") }).evaluate((el) => el === document.activeElement), 5000);
    await page.keyboard.type(title);
    await page.keyboard.press("Enter");
    ids[(await core.answer("projects.createScript", (p) => p.title === title)).result.id] = title;
    await dialog.waitFor({ state: "hidden" });
    await row(title).waitFor();
  }
  await leaveEditor();

  // 1. Beta dragged from its drag button to before the sample; the core makes the move, the
  // moved row has the focus, and the tree shows the order the core stored.
  await pressUntil(page, "Tab", (f) => f.composite?.startsWith("treegrid:"), 12);
  await pressUntil(page, "ArrowDown", "Beta", 8);
  await pressUntil(page, "ArrowRight", fillText("mainSidebar.tree.drag", "Beta"), 4);
  await press(page, "Enter");
  await focusIs("a drop place focused", (f) => f.role === "button" && /^(Insert|Drop)/.test(f.name));
  await stepUntilNamed(page, "ArrowUp", fillText("mainSidebar.tree.insertBefore", SAMPLE));
  await page.keyboard.press("Enter");
  const { result: move } = await core.answer("projects.moveTreeNode");
  assert.deepEqual([move.moved, move.move, move.index, move.count], [true, "reorderScript", 0, 3]);
  await focusIs("the moved row focused", isRow("Beta"));
  const storedOrder = () => (JSON.parse(storedPreferences(home.dataDir)?.uiOrder ?? "{}").scripts?.[move.parentId] ?? []).map((id) => ids[id] ?? SAMPLE);
  await until("Beta stored first", () => storedOrder()[0] === "Beta");
  const shownOrder = () => tree.getByRole("row").evaluateAll((rows) => rows.filter((r) => r.getAttribute("aria-level") === "2")
    .sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top).map((r) => r.getAttribute("aria-label")));
  assert.deepEqual(await shownOrder(), storedOrder());
  assert.deepEqual(storedOrder(), ["Beta", SAMPLE, "Alpha"]);

  // 2. The sample moved to the trash from its row's menu: the focus goes to the next row.
  await pressUntil(page, "ArrowDown", SAMPLE, 4);
  await pressUntil(page, "ArrowRight", fillText("itemLabels.actions", SAMPLE), 6);
  await press(page, "Enter");
  await until("the row menu open", async () => (await focused(page)).menu, 5000);
  await pressUntil(page, "ArrowDown", en("mainSidebar.treeItem.delete"), 4);
  await press(page, "Enter");
  await core.answer("projects.deleteScript");
  await row(SAMPLE).waitFor({ state: "detached" });
  await focusIs("the next row, Alpha, focused after the delete", isRow("Alpha"));

  // 3. The trash view opened from quick access; the sample restored from its trash row: the
  // focus goes to its row in the tree.
  const trashButton = (f) => f.role === "button" && f.name.startsWith(en("mainSidebar.quickAccess.trash"));
  await pressUntil(page, "Shift+Tab", trashButton, 12);
  await press(page, "Enter");
  await page.getByRole("grid", { name: en("viewers.trash.sidebar.trash") }).waitFor();
  await focusIs("the focus kept on Trash once its view shows", trashButton);
  const trashGrid = `grid:${en("viewers.trash.sidebar.trash")}`;
  await pressUntil(page, "Tab", (f) => f.composite === trashGrid && f.role === "row", 40);
  assert.equal((await focused(page)).name, SAMPLE);
  await pressUntil(page, "ArrowRight", fillText("itemLabels.restore", SAMPLE), 4);
  await press(page, "Enter");
  await core.answer("trash.restoreScript");
  await focusIs("the restored script's row focused", isRow(SAMPLE));
  // The next key moves the focus on at once, and it stays where the key put it: a placed focus
  // is not taken back while the views settle.
  await page.keyboard.press("ArrowUp");
  await focusIs("Up on the row above", isRow("Alpha"));
  await page.evaluate(() => new Promise((resolve) => { let frames = 0; const step = () => (++frames > 120 ? resolve() : requestAnimationFrame(step)); requestAnimationFrame(step); }));
  assert.ok(isRow("Alpha")(await focused(page)), "the focus stayed on Alpha");

  // 4. Alpha trashed (the restored sample came back at the end of its project, after Alpha),
  // then the trash emptied behind its confirmation: the focus goes to the empty list.
  await pressUntil(page, "ArrowRight", fillText("itemLabels.actions", "Alpha"), 6);
  await press(page, "Enter");
  await until("the row menu open", async () => (await focused(page)).menu, 5000);
  await pressUntil(page, "ArrowDown", en("mainSidebar.treeItem.delete"), 4);
  await press(page, "Enter");
  await core.answer("projects.deleteScript");
  await row("Alpha").waitFor({ state: "detached" });
  await focusIs("the next row, the sample, focused after the delete", isRow(SAMPLE));
  await pressUntil(page, "Tab", en("viewers.trash.sidebar.emptyTrash"), 40);
  await press(page, "Enter");
  const confirm = await focusIs("the confirmation asked", (f) => f.dialog === en("viewers.trash.sidebar.emptyTrashTitle"));
  assert.equal(confirm.name, en("common.cancel"));
  await pressUntil(page, "Tab", en("viewers.trash.sidebar.emptyTrash"), 3);
  assert.equal((await focused(page)).dialog, en("viewers.trash.sidebar.emptyTrashTitle"));
  await press(page, "Enter");
  await core.answer("trash.emptyTrash");
  await focusIs("the empty trash focused", (f) => f.name === en("viewers.trash.sidebar.trashIsEmpty"));

  assert.deepEqual(errors, []);
  await page.close();
});

/** A catalogue text with its one {item} filled. */
function fillText(path, item) {
  return en(path).replace("{item}", item);
}
