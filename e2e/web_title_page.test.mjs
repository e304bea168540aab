// Web mode end to end: the title page panel above the screenplay. A script that never had a title
// page shows its own title in the Title field; what the writer fills in is saved by the core and
// found again after a restart; the bar's keys and Escape's rules; an axe audit of the panel
// expanded and collapsed in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { BLOCKING_IMPACTS } from "./lib/axe.mjs";
import { until } from "./lib/waiting.mjs";
import { documentBlocks, whenIdle } from "./lib/web_page.mjs";
import { openWorkspace, text } from "./lib/workspace.mjs";
import { webSuite } from "./lib/web_suite.mjs";

const web = webSuite();
const en = (path) => text("en", path);

const FIELDS = [
  ["title", "placeholders.title", "Untitled Screenplay"],
  ["author", "placeholders.author", "Your name"],
  ["credit", "placeholders.credit", "Written by"],
  ["basedOn", "placeholders.basedOn", "Based on... (optional)"],
  ["draftDate", "placeholders.draftDate", "e.g., December 2025"],
  ["copyright", "placeholders.copyright", "© 2025 Your Name"],
  ["contact", "placeholders.contact", "Email, phone, address..."],
];
const label = (field) => en(`editor.titlePage.${field}`);

/** The title page records stored in a data folder, by script id. */
function storedTitlePages(dataDir) {
  const file = join(dataDir, "vozozavez.db");
  if (!existsSync(file)) return {};
  const out = execFileSync("sqlite3", ["-json", `file:${file}?mode=ro`, "SELECT doc FROM script_metadata WHERE deleted = 0"], { encoding: "utf8" });
  const rows = out.trim() ? JSON.parse(out) : [];
  return Object.fromEntries(rows.map((row) => JSON.parse(row.doc)).map((doc) => [doc.scriptId, doc]));
}

const bar = (page) => page.getByRole("button", { name: /title page/i });
const expanded = async (page) => (await bar(page).getAttribute("aria-expanded")) === "true";
const field = (page, name) => page.getByRole("textbox", { name: label(name), exact: true });

async function newScript(page, core, title) {
  await page.keyboard.press("Control+Alt+Shift+N");
  const dialog = page.getByRole("dialog", { name: en("modals.newScript.title") });
  await dialog.getByRole("textbox", { name: en("modals.newScript.titleLabel") }).fill(title);
  await dialog.getByRole("button", { name: en("modals.newScript.createButton") }).click();
  const created = await core.answer("projects.createScript", (p) => p.title === title);
  await dialog.waitFor({ state: "hidden" });
  await until(`${title} open`, async () => (await page.evaluate(() => document.querySelector(".pl-breadcrumb-title")?.textContent)) === title);
  return created.result.id;
}

async function setExpanded(page, want) {
  if ((await expanded(page)) !== want) await bar(page).click();
  await until(`the panel ${want ? "expanded" : "collapsed"}`, async () => (await expanded(page)) === want, 5000);
}

test("a new script's title page shows its title, and what the writer fills in is there after a restart", { skip: web.skip, timeout: 120000 }, async () => {
  let server = await web.start();
  let { page, errors, core } = await openWorkspace(web.browser, server.url);
  const scriptId = await newScript(page, core, "Lighthouse Keeper");

  // Collapsed at first: the bar says what a press does, the fields are out of reach.
  await bar(page).waitFor();
  assert.equal(await bar(page).getAttribute("aria-label"), "Expand title page");
  assert.equal(await bar(page).textContent(), "Title Page");
  assert.equal(await field(page, "title").count(), 0);
  await setExpanded(page, true);
  assert.equal(await bar(page).getAttribute("aria-label"), "Collapse title page");
  assert.equal(await field(page, "title").inputValue(), "Lighthouse Keeper");
  for (const [name, placeholder, shown] of FIELDS) {
    assert.equal(await field(page, name).getAttribute("placeholder"), shown, name);
    assert.equal(en(`editor.titlePage.${placeholder}`), shown, name);
    if (name !== "title") assert.equal(await field(page, name).inputValue(), "", name);
  }
  assert.equal(await field(page, "contact").evaluate((el) => el.tagName), "TEXTAREA");
  // Opening wrote nothing.
  assert.equal(storedTitlePages(web.home.dataDir)[scriptId], undefined);

  // Typed key by key, the field keeps every key where the caret is.
  await field(page, "title").fill("");
  await field(page, "title").pressSequentially("The Keeper", { delay: 5 });
  await field(page, "title").press("Home");
  await field(page, "title").pressSequentially("Night: ", { delay: 5 });
  await field(page, "author").pressSequentially("Ada Lovelace", { delay: 5 });
  await field(page, "contact").fill("ada@example.org\nLighthouse Road 1");
  await field(page, "draftDate").fill("December 2026");
  assert.equal(await field(page, "title").inputValue(), "Night: The Keeper");
  const stored = await until("the title page saved", () => {
    const page = storedTitlePages(web.home.dataDir)[scriptId];
    return page?.draftDate === "December 2026" ? page : null;
  });
  assert.equal(stored.id, `metadata-${scriptId}`);
  assert.equal(stored.title, "Night: The Keeper");
  assert.equal(stored.author, "Ada Lovelace");
  assert.equal(stored.contactInfo, "ada@example.org\nLighthouse Road 1");
  for (const empty of ["writtenBy", "basedOn", "copyright"]) assert.equal(stored[empty], "", empty);
  assert.equal(stored.syncStatus, "pending");
  // The script keeps its own title.
  assert.equal(await page.evaluate(() => document.querySelector(".pl-breadcrumb-title")?.textContent), "Lighthouse Keeper");
  assert.deepEqual(errors, []);
  await page.close();

  server = await web.start();
  ({ page, errors, core } = await openWorkspace(web.browser, server.url));
  await until("the script open again", async () => (await page.evaluate(() => document.querySelector(".pl-breadcrumb-title")?.textContent)) === "Lighthouse Keeper");
  await setExpanded(page, true);
  assert.equal(await field(page, "title").inputValue(), "Night: The Keeper");
  assert.equal(await field(page, "author").inputValue(), "Ada Lovelace");
  assert.equal(await field(page, "contact").inputValue(), "ada@example.org\nLighthouse Road 1");
  assert.equal(await field(page, "draftDate").inputValue(), "December 2026");
  assert.deepEqual(errors, []);
  await page.close();
});

test("the bar's keys, Escape from anywhere but the fields, and keys in a field kept to it", { skip: web.skip, timeout: 120000 }, async () => {
  const server = await web.start();
  const { page, errors, core } = await openWorkspace(web.browser, server.url);
  await bar(page).waitFor();
  await setExpanded(page, false);

  // Enter, Space and Down on the bar each toggle it.
  await bar(page).focus();
  for (const [key, want] of [["ArrowDown", true], ["ArrowDown", false], ["Enter", true], ["Enter", false], [" ", true]]) {
    await page.keyboard.press(key === " " ? "Space" : key);
    await until(`${key} toggles the panel to ${want}`, async () => (await expanded(page)) === want, 5000);
  }

  // Escape inside a field leaves the panel open, and no key of the field reaches the editor or
  // the window's shortcuts. The core answers in order: once the last key's change is answered,
  // a collapse asked for before it would have been too.
  const before = await documentBlocks(page);
  const panelCalls = () => core.methods().filter((m) => m === "titlePage.setCollapsed" || m === "titlePage.toggleCollapsed").length;
  const callsBefore = panelCalls();
  await field(page, "basedOn").click();
  await page.keyboard.type("A tale");
  for (const key of ["Escape", "Enter", "Control+Alt+Shift+N", "Escape"]) await field(page, "basedOn").press(key);
  await field(page, "basedOn").press("!");
  await core.answer("titlePage.updateField", (p) => p.field === "basedOn" && p.value === "A tale!");
  assert.equal(panelCalls(), callsBefore, "keys in a field ask nothing of the panel");
  assert.equal(await expanded(page), true, "Escape in a field does not collapse");
  assert.equal(await page.getByRole("dialog").count(), 0, "a shortcut in a field opens nothing");
  await whenIdle(page);
  assert.deepEqual(await documentBlocks(page), before, "the editor's document is untouched");
  assert.equal(await field(page, "basedOn").inputValue(), "A tale!");

  // Escape with the editor focused collapses the panel.
  await page.locator(".pl-editor > .pl-block").first().click();
  await until("the editor focused", () => page.evaluate(() => document.activeElement?.classList.contains("pl-editor")), 5000);
  await page.keyboard.press("Escape");
  await until("Escape collapses the panel", async () => !(await expanded(page)), 5000);
  await until("the collapsed fields out of reach", async () => (await field(page, "basedOn").count()) === 0, 5000);
  assert.deepEqual(errors, []);
  await page.close();
});

const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

/** The serious and critical axe violations inside the title page panel, once its animation has settled. */
async function auditPanel(page) {
  await page.evaluate(async () => {
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    await Promise.all(document.getAnimations().filter((a) => a.effect?.getComputedTiming().iterations !== Infinity).map((a) => a.finished.catch(() => undefined)));
  });
  if (!(await page.evaluate(() => typeof window.axe === "object"))) await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run({ include: [".pl-title-page"] }, { resultTypes: ["violations"] });
    return result.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(" ")) }));
  });
  return violations.filter((v) => BLOCKING_IMPACTS.includes(v.impact)).map((v) => `${v.id} (${v.impact}): ${v.nodes.join("; ")}`);
}

for (const theme of ["light", "dark"]) {
  test(`the title page panel expanded and collapsed is clean under axe in the ${theme} theme`, { skip: web.skip, timeout: 120000 }, async () => {
    const server = await web.start();
    const { page, errors } = await openWorkspace(web.browser, server.url, { colorScheme: theme });
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains("dark")), theme === "dark");
    await bar(page).waitFor();
    for (const want of [true, false]) {
      await setExpanded(page, want);
      assert.deepEqual(await auditPanel(page), [], `${want ? "expanded" : "collapsed"} in the ${theme} theme`);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
}
