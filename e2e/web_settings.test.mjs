// Web mode: the settings view opened from the sidebar's quick access. The editor tab's chooser,
// slider and switches write the writer's preferences at once: the stored record has them, a
// reload shows them in the view and in the editor, and Reset to Defaults puts all nine back. The
// same story runs wide (tabs in a column on the left) and at 700 px (tabs across the top, the
// sidebar in the navigation drawer).
import { test } from "node:test";
import assert from "node:assert/strict";
import { makeHome } from "./lib/web_server.mjs";
import { webSuite } from "./lib/web_suite.mjs";
import { storedPreferences, until } from "./lib/waiting.mjs";

const web = webSuite();

/** The editor tab's switches with their initial values, in display order. */
const DEFAULT_SWITCHES = {
  "Show Page Breaks": false,
  "Show Outlines": true,
  "Focus Mode": false,
  "Commenting Mode": false,
  "Scroll Sync": true,
  "Show Scene Notes": true,
  "Show Outlines in Sidebar": true,
  "Lock Script Toolbar": true,
};

/** The tabs' names, in order, as the accessibility tree gives them (each tab's description is apart). */
const tabNames = async (tabList) => [...(await tabList.ariaSnapshot()).matchAll(/- tab "([^"]*)"/g)].map((m) => m[1]);

const workspaceShown = (page) =>
  page.waitForFunction(() => document.querySelector(".pl-main-sidebar, .pl-narrow"), null, { timeout: 20000 });

function settings(page, narrow) {
  const drawer = page.getByRole("dialog", { name: "Open navigation menu" });
  const panel = page.getByRole("tabpanel", { name: "Editor" });
  return {
    panel,
    slider: panel.getByRole("slider", { name: "Font Size" }),
    chooser: panel.getByRole("button", { name: /Font Size/ }),
    switchNamed: (name) => panel.getByRole("switch", { name, exact: true }),
    /** Flips a switch as a pointer does, on its label (the switch's input is visually hidden). */
    flip(name) {
      return this.switchNamed(name).locator("xpath=ancestor::label[1]").click();
    },
    /** The sidebar's content: on the narrow layout, in the navigation drawer. */
    async sidebar() {
      if (narrow && !(await drawer.isVisible())) {
        await page.getByRole("button", { name: "Open navigation menu" }).click();
        await drawer.waitFor();
      }
    },
    async open() {
      await this.sidebar();
      await page.getByRole("button", { name: "Settings", exact: true }).click();
      await this.shown();
      if (narrow) await drawer.waitFor({ state: "hidden" });
    },
    shown: () => page.getByRole("heading", { name: "Editor Settings" }).waitFor(),
    async switches() {
      const out = {};
      for (const name of Object.keys(DEFAULT_SWITCHES)) out[name] = await this.switchNamed(name).isChecked();
      return out;
    },
    /** What the font size controls and the sample show. */
    async fontSize() {
      return {
        slider: await this.slider.inputValue(),
        chooser: (await this.chooser.textContent()).trim(),
        sample: await panel.locator(".pl-settings-preview").evaluate((e) => getComputedStyle(e).fontSize),
      };
    },
  };
}

async function story(width) {
  const narrow = width < 768;
  web.home.remove();
  web.home = makeHome();
  await web.start();
  const page = await web.browser.newPage({ viewport: { width, height: 900 } });
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(web.server.url);
  await workspaceShown(page);
  const view = settings(page, narrow);

  // Opened from quick access: the editor tab, the first one built, is selected; the entry is
  // highlighted as the current view.
  await view.open();
  const tabList = page.getByRole("tablist", { name: "Settings" });
  const tabs = tabList.getByRole("tab");
  assert.deepEqual(await tabNames(tabList), ["Editor", "Backup", "Shortcuts", "Profile"]);
  assert.equal(await tabs.first().getAttribute("aria-selected"), "true");
  await view.sidebar();
  assert.equal(await page.getByRole("button", { name: "Settings", exact: true }).getAttribute("aria-current"), "page");
  if (narrow) {
    await page.keyboard.press("Escape");
    await page.getByRole("dialog", { name: "Open navigation menu" }).waitFor({ state: "hidden" });
    assert.equal(await page.locator(".pl-narrow-title-text").textContent(), "Settings");
  }
  // Wide, the tabs are a 224 px column left of the page; narrow, a row above it. The page is
  // at most 672 px wide.
  const tabBox = await tabs.first().boundingBox();
  const headingBox = await page.getByRole("heading", { name: "Editor Settings" }).boundingBox();
  if (narrow) assert.ok(tabBox.y + tabBox.height <= headingBox.y, "tabs above the page");
  else {
    assert.ok(tabBox.x + tabBox.width <= headingBox.x, "tabs left of the page");
    assert.equal(Math.round((await tabList.boundingBox()).width), 224);
  }
  assert.ok((await view.panel.boundingBox()).width <= 672);
  assert.equal(await tabList.getAttribute("aria-orientation"), narrow ? "horizontal" : "vertical");
  assert.equal(await view.panel.getByText("Customize editor appearance and behavior").count(), 1);
  assert.deepEqual(await view.fontSize(), { slider: "16", chooser: "16px", sample: "16px" });
  assert.deepEqual(await view.switches(), DEFAULT_SWITCHES);

  // 20 px from the chooser, one step up on the slider; the two follow each other. The chooser
  // offers the core's bounds, 12 to 24 px.
  await view.chooser.click();
  const sizes = await page.getByRole("option").allTextContents();
  assert.deepEqual([sizes.length, sizes[0], sizes.at(-1)], [13, "12px", "24px"]);
  await page.getByRole("option", { name: "20px", exact: true }).click();
  await until("20 px", async () => (await view.fontSize()).slider === "20");
  assert.deepEqual(await view.fontSize(), { slider: "20", chooser: "20px", sample: "20px" });
  await view.slider.focus();
  await page.keyboard.press("ArrowRight");
  await until("21 px", async () => (await view.fontSize()).chooser === "21px");
  // One switch on, two off.
  await view.flip("Focus Mode");
  await view.flip("Show Outlines");
  await view.flip("Lock Script Toolbar");
  await view.flip("Show Scene Notes");
  const changed = { ...DEFAULT_SWITCHES, "Show Outlines": false, "Focus Mode": true, "Show Scene Notes": false, "Lock Script Toolbar": false };
  await until("the switches", async () => JSON.stringify(await view.switches()) === JSON.stringify(changed));
  await until("the preferences stored", () => {
    const prefs = storedPreferences(web.home.dataDir);
    return prefs && prefs.editorFontSize === 21 && prefs.focusModeEnabled === true && prefs.outlineVisible === false && prefs.lockScriptToolbar === false && prefs.showSceneNotes === false;
  });

  // After a reload the view shows the stored values, and the editor writes at 21 px in focus mode.
  // The core keeps the current view across a reload of the page.
  await page.reload();
  await workspaceShown(page);
  await view.shown();
  assert.deepEqual(await view.fontSize(), { slider: "21", chooser: "21px", sample: "21px" });
  assert.deepEqual(await view.switches(), changed);
  // Leaving the script for the settings closed it; open the first-run sample again.
  await view.sidebar();
  await page.getByRole("treegrid").getByRole("row", { name: "Untitled Screenplay", exact: true }).click();
  await page.waitForFunction(() => document.querySelectorAll(".pl-editor > .pl-block").length > 0, null, { timeout: 20000 });
  const editor = await page.locator(".pl-editor").evaluate((e) => ({ fontSize: getComputedStyle(e).fontSize, focusMode: e.classList.contains("pl-focus-mode") }));
  assert.deepEqual(editor, { fontSize: "21px", focusMode: true });

  // Reset to Defaults puts all nine values back, in the view, in the stored record and after a reload.
  await view.open();
  await view.panel.getByRole("button", { name: "Reset to Defaults" }).click();
  await until("the defaults", async () => (await view.fontSize()).slider === "16" && JSON.stringify(await view.switches()) === JSON.stringify(DEFAULT_SWITCHES));
  await until("the defaults stored", () => {
    const prefs = storedPreferences(web.home.dataDir);
    return prefs && prefs.editorFontSize === 16 && prefs.focusModeEnabled === false && prefs.paginationEnabled === false &&
      prefs.outlineVisible === true && prefs.commentingModeEnabled === false && prefs.scrollSyncEnabled === true &&
      prefs.showSceneNotes === true && prefs.showOutlinesInSidebar === true && prefs.lockScriptToolbar === true;
  });
  await page.reload();
  await workspaceShown(page);
  await view.shown();
  assert.deepEqual(await view.fontSize(), { slider: "16", chooser: "16px", sample: "16px" });
  assert.deepEqual(await view.switches(), DEFAULT_SWITCHES);
  assert.deepEqual(errors, []);
  await page.close();
  await web.server.stop();
  web.server = null;
}

test("the settings story, wide", { skip: web.skip }, () => story(1400));
test("the settings story at 700 px with the tabs across the top", { skip: web.skip }, () => story(700));

// A tab opened while another edits cannot ask the core for anything; once it continues there it
// reads the core's lists (the settings tabs) and the key bindings like a first tab.
test("a tab that takes over editing has the core's tabs and key bindings", { skip: web.skip }, async () => {
  web.home.remove();
  web.home = makeHome();
  await web.start();
  const context = await web.browser.newContext({ viewport: { width: 1400, height: 900 } });
  const first = await context.newPage();
  await first.goto(web.server.url);
  await workspaceShown(first);
  const second = await context.newPage();
  const errors = [];
  second.on("pageerror", (e) => errors.push(e.message));
  await second.goto(web.server.url);
  await second.locator(".pl-connection-notice button").click();
  await workspaceShown(second);
  await settings(second, false).open();
  assert.deepEqual(await tabNames(second.getByRole("tablist", { name: "Settings" })), ["Editor", "Backup", "Shortcuts", "Profile"]);
  await second.getByRole("button", { name: "Create new project" }).hover();
  assert.equal((await second.getByRole("tooltip").textContent()).trim(), "Create new projectCtrl+Alt+Shift+P");
  assert.deepEqual(errors, []);
  await context.close();
  await web.server.stop();
  web.server = null;
});
