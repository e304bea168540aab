// Web mode under axe-core: the workspace at first start (the sample open in the editor), the
// list views, the trash with a trashed script chosen, the settings view, the account and More
// options menus, the help, new-project and empty-trash dialogs and a second tab's connection
// notice, in the light and the dark theme; and the narrow layout with its navigation drawer.
// No violation of impact serious or critical is allowed; every view has one main landmark and
// a first-level heading.
import { test } from "node:test";
import assert from "node:assert/strict";
import { auditPage } from "./lib/axe.mjs";
import { openEditor } from "./lib/web_page.mjs";
import { openWorkspace, text } from "./lib/workspace.mjs";
import { webSuite } from "./lib/web_suite.mjs";

const web = webSuite();
const en = (path) => text("en", path);

/** The page's main landmarks and first-level headings, as their texts. */
const landmarks = (page) => page.evaluate(() => ({
  mains: document.querySelectorAll("main, [role=main]").length,
  headings: [...document.querySelectorAll("h1, [role=heading][aria-level='1']")].map((h) => h.textContent.trim()).filter(Boolean),
}));

async function expectClean(page, where, findings) {
  // Colours are read once they have settled: after the theme's one-frame switch and every
  // finite transition running (a dialog's or a toast's entry); spinners and the caret go on.
  await page.evaluate(async () => {
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const running = document.getAnimations().filter((a) => a.effect?.getComputedTiming().iterations !== Infinity);
    await Promise.all(running.map((a) => a.finished.catch(() => undefined)));
  });
  const found = await auditPage(page);
  if (found.length) findings.push(`${where}:\n  ${found.join("\n  ")}`);
}

async function expectView(page, where, findings) {
  const { mains, headings } = await landmarks(page);
  if (mains !== 1 || headings.length === 0) findings.push(`${where}: ${mains} main landmarks, first-level headings ${JSON.stringify(headings)}`);
  await expectClean(page, where, findings);
}

for (const theme of ["light", "dark"]) {
  test(`the views and a dialog in the ${theme} theme`, { skip: web.skip, timeout: 120000 }, async () => {
    const { server } = await web.startOnNewHome();
    const { page, errors } = await openWorkspace(web.browser, server.url, { colorScheme: theme });
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains("dark")), theme === "dark");
    const findings = [];

    await expectView(page, "the first-start workspace", findings);

    for (const [opener, where] of [[en("mainSidebar.userMenu.guest"), "the account menu"], [en("scriptToolbar.moreOptions.tooltip"), "the More options menu"]]) {
      await page.getByRole("button", { name: opener, exact: true }).click();
      await page.getByRole("menu").waitFor();
      await expectClean(page, where, findings);
      await page.keyboard.press("Escape");
      await page.getByRole("menu").waitFor({ state: "hidden" });
    }

    await page.getByRole("button", { name: en("mainSidebar.footer.help") }).click();
    const help = page.getByRole("dialog", { name: en("modals.help.title") });
    await help.waitFor();
    await expectClean(page, "the help dialog", findings);
    await page.keyboard.press("Escape");
    await help.waitFor({ state: "hidden" });

    await page.getByRole("button", { name: en("mainSidebar.header.createNewProject") }).click();
    const dialog = page.getByRole("dialog", { name: en("modals.newProject.title") });
    await dialog.waitFor();
    await expectClean(page, "the new-project dialog", findings);
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "hidden" });

    // The list views, each reached as the tree reaches it (the core's navigation operations).
    const ids = await page.evaluate(() => {
      const projects = window.__penlore.stores.get("ProjectsStore", "privateProjects") ?? [];
      return { project: projects[0]?.id, script: projects[0]?.scripts?.[0]?.id };
    });
    assert.ok(ids.project && ids.script, JSON.stringify(ids));
    const lists = [
      ["favorites", () => window.__penlore.api.uiNavigateTo("favorites")],
      ["project", (id) => window.__penlore.api.uiNavigateToProject(id.project)],
      ["scenes", (id) => window.__penlore.api.uiNavigateToEntityViewer("scenes", id.script)],
      ["characters", (id) => window.__penlore.api.uiNavigateToEntityViewer("characters", id.script)],
      ["locations", (id) => window.__penlore.api.uiNavigateToEntityViewer("locations", id.script)],
    ];
    for (const [view, go] of lists) {
      await page.evaluate(go, ids);
      await page.locator(".pl-viewer-title").filter({ hasText: en(`viewers.${view}.title`) }).waitFor();
      await expectView(page, `the ${view} view`, findings);
    }

    // The sample script to the trash, then chosen there for its preview.
    const script = "Untitled Screenplay";
    await page.getByRole("treegrid").getByRole("row", { name: script, exact: true }).hover();
    await page.getByRole("button", { name: `${en("mainSidebar.treeItem.actions")}: ${script}` }).click();
    await page.getByRole("menuitem", { name: en("mainSidebar.treeItem.delete"), exact: true }).click();
    await page.getByRole("button", { name: new RegExp(`^${en("mainSidebar.quickAccess.trash")}`) }).click();
    await page.getByRole("grid", { name: en("viewers.trash.sidebar.trash") }).getByRole("row", { name: script }).click();
    await page.getByRole("heading", { level: 1, name: script }).waitFor();
    await expectView(page, "the trash with a script chosen", findings);
    await page.getByRole("button", { name: en("viewers.trash.sidebar.emptyTrash") }).click();
    const confirm = page.getByRole("alertdialog", { name: en("viewers.trash.sidebar.emptyTrashTitle") });
    await confirm.waitFor();
    await expectClean(page, "the empty-trash confirmation", findings);
    await page.keyboard.press("Escape");
    await confirm.waitFor({ state: "hidden" });

    await page.getByRole("button", { name: en("mainSidebar.quickAccess.settings") }).click();
    await page.getByRole("tablist").waitFor();
    await expectView(page, "the settings view", findings);

    // A second tab on the same server waits behind the notice that the first one edits.
    const second = await web.browser.newPage({ colorScheme: theme });
    await second.goto(server.url);
    await second.getByRole("alertdialog", { name: en("connection.elsewhereTitle") }).waitFor();
    await expectClean(second, "the notice of a second tab", findings);
    await second.close();

    assert.deepEqual(findings, [], findings.join("\n"));
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test("the narrow layout and its navigation drawer", { skip: web.skip, timeout: 60000 }, async () => {
  const { server } = await web.startOnNewHome();
  const { page, errors } = await openEditor(web.browser, server.url, { viewport: { width: 700, height: 900 }, colorScheme: "light" });
  const findings = [];
  await expectView(page, "the narrow workspace", findings);
  await page.getByRole("button", { name: en("mobile.openNavigation") }).click();
  await page.getByRole("dialog", { name: en("mobile.openNavigation") }).waitFor();
  await expectClean(page, "the navigation drawer", findings);
  assert.deepEqual(findings, [], findings.join("\n"));
  assert.deepEqual(errors, []);
  await page.close();
});
