// The page view in web mode: a script of about thirty pages, the view switched on from the script
// toolbar, separators counted against `penlore-cli page-starts` of the stored document (the same
// blocks, page numbers and manual flags), manual breaks from the formatting bar's Page Break
// button, bands sitting right above their blocks far down the script, the shortcut switching it
// off with nothing left behind, the same separators when it comes back, the settings switch,
// axe clean in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { auditPage } from "./lib/axe.mjs";
import { skipFile } from "./lib/skip.mjs";
import { storedPreferences, until } from "./lib/waiting.mjs";
import { openWorkspace } from "./lib/workspace.mjs";
import { webSuite } from "./lib/web_suite.mjs";
import { cliOnDocument, storedDocument as storedDocumentOf } from "./lib/stored_document.mjs";

const cli = process.env.PENLORE_CLI;
if (!cli || !existsSync(cli)) skipFile(`penlore-cli is not built (${cli ?? "PENLORE_CLI unset"})`);
const web = webSuite();

/** A screenplay of `scenes` scenes, as [element type, text] lines. */
function screenplay(scenes) {
  const lines = [];
  for (let s = 0; s < scenes; s++) {
    lines.push(["heading", `INT. ROOM ${s + 1} - ${s % 2 ? "NIGHT" : "DAY"}`]);
    lines.push(["action", `Scene ${s + 1}. ${"The light falls across the desk and the papers on it, one by one. ".repeat(1 + (s % 3))}`.trim()]);
    lines.push(["character", s % 2 ? "NORA" : "SAM"]);
    lines.push(["parenthetical", "(quietly)"]);
    lines.push(["dialogue", `Line ${s + 1}: ${"We should have left before the rain started, you know that. ".repeat(1 + (s % 2))}`.trim()]);
    if (s % 5 === 4) lines.push(["transition", "CUT TO:"]);
  }
  return lines;
}

/** Replaces the document through the editor: select all, paste the paragraphs, then set each block's element type. */
async function load(page, lines) {
  await page.evaluate(async (l) => {
    const editor = window.__penloreEditor;
    const escape = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;");
    editor.send({ op: "selectAll" });
    editor.send({ op: "paste", html: l.map(([, text]) => `<p>${escape(text)}</p>`).join(""), text: l.map((x) => x[1]).join("\n") });
    await editor.stream.whenIdle();
    l.forEach(([type], i) => {
      const point = { key: editor.view.keyAt(i), offset: 0 };
      editor.send({ op: "setSelection", anchor: point, focus: point });
      editor.send({ op: "setScriptType", type });
    });
    await editor.stream.whenIdle();
  }, lines);
}

/** Scrolls block `index` into view and clicks into its text, as a writer would. */
async function caretInBlock(page, index) {
  const { key, x, y } = await page.evaluate(async (i) => {
    const editor = window.__penloreEditor;
    await editor.whenIdle(); // a press still answering would put its own caret back
    const key = editor.view.keyAt(i);
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    // Brought into the middle of the viewport; measured once blocks around it have settled.
    editor.scrollToBlock(key);
    await frame();
    const scroller = document.querySelector(".pl-editor-scroller");
    scroller.scrollTop -= scroller.clientHeight / 3;
    for (let n = 0; n < 4; n++) await frame();
    const run = editor.view.element(key).querySelector(".pl-run");
    const box = run.getBoundingClientRect();
    return { key, x: box.left + 2, y: box.top + box.height / 2 };
  }, index);
  await page.mouse.click(x, y);
  await until(`the caret in block ${index}`, () => page.evaluate(async (k) => {
    const editor = window.__penloreEditor;
    await editor.whenIdle();
    return editor.view.currentSelection?.anchor?.key === k;
  }, key));
}

const storedDocument = () => storedDocumentOf(web.home.dataDir);
const cliPageStarts = (content) => cliOnDocument(cli, "page-starts", content);

/** The separators on screen, each with the index of the block it stands above. */
const separators = (page) =>
  page.getByRole("separator").evaluateAll((bands) => bands.filter((band) => band.closest(".pl-editor-scroller")).map((band) => ({
    index: window.__penloreEditor.view.indexOf(Number(band.dataset.key)),
    page: Number(band.getAttribute("aria-label")),
    manual: getComputedStyle(band.querySelector(".pl-page-manual"), "::before").content === '"⤓"' &&
      getComputedStyle(band.querySelector(".pl-page-manual")).display !== "none",
  })));

const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(r)))));

test("the page view of a thirty-page script", { skip: web.skip }, async () => {
  await web.start();
  const { page, errors } = await openWorkspace(web.browser, web.server.url, { colorScheme: "light" });
  const lines = screenplay(135);
  await load(page, lines);
  const pageBreakButton = page.getByRole("button", { name: "Page Break", exact: true });
  assert.equal(await pageBreakButton.count(), 0, "no Page Break button while the view is off");
  assert.equal(await page.locator(".pl-page-separator").count(), 0);

  // On from the script toolbar; the formatting bar gains its Page Break button.
  // The toggle is named by what a press does, shown active while the view is on.
  const showButton = page.getByRole("button", { name: "Show Page Breaks", exact: true });
  const hideButton = page.getByRole("button", { name: "Hide Page Breaks", exact: true });
  assert.equal(await showButton.getAttribute("aria-pressed"), null);
  assert.equal(await showButton.getAttribute("data-active"), null);
  await page.mouse.move(1, 1);
  await showButton.hover();
  await until("the toggle's tooltip", async () => (await page.getByRole("tooltip").textContent({ timeout: 1000 }).catch(() => ""))?.includes("Show Page Breaks"));
  await showButton.click();
  await hideButton.waitFor();
  assert.equal(await hideButton.getAttribute("data-active"), "true");
  assert.equal(await hideButton.getAttribute("aria-pressed"), null);
  await pageBreakButton.waitFor();
  assert.equal(await pageBreakButton.textContent(), "Page Break");

  // Two manual breaks in a row before block 120, one before block 300 (each press inserts one
  // before the element holding the caret).
  await caretInBlock(page, 120);
  await pageBreakButton.click();
  await page.evaluate(() => window.__penloreEditor.whenIdle());
  await pageBreakButton.click();
  await caretInBlock(page, 302);
  await pageBreakButton.click();
  await page.evaluate(() => window.__penloreEditor.whenIdle());
  const blockCount = await page.evaluate(() => window.__penloreEditor.view.blockCount);
  assert.equal(blockCount, lines.length + 3);

  // The stored document (saved two seconds after the last change) and the CLI's starts of it.
  const content = await until("the stored document with the breaks", () => {
    const stored = storedDocument();
    if (!stored) return null;
    const blocks = JSON.parse(stored).root.children;
    return blocks.length === blockCount && blocks.filter((b) => b.type === "page-break").length === 3 ? stored : null;
  }, 20000);
  const expected = cliPageStarts(content);
  assert.ok(expected.length >= 28, `about thirty pages (${expected.length + 1})`);
  const manual = expected.filter((s) => s.manual);
  assert.equal(manual.length, 2, JSON.stringify(manual));
  assert.equal(manual[0].index, 122, "the block after the two breaks starts the page");
  assert.ok(!expected.some((s) => s.page === manual[0].page - 1 && s.index > 100 && s.index < 122), "two breaks in a row skip a page number");
  await until("the separators of every page start", async () => JSON.stringify(await separators(page)) === JSON.stringify(expected));

  // Far down: the bands near the viewport sit right above their blocks, over the page-start gap.
  await page.evaluate(() => {
    const scroller = document.querySelector(".pl-editor-scroller");
    scroller.scrollTop = scroller.scrollHeight * 0.8;
  });
  const placement = await until("bands placed in the viewport", async () => {
    await frames(page);
    const found = await page.evaluate(() => {
      const scroller = document.querySelector(".pl-editor-scroller");
      const view = window.__penloreEditor.view;
      const box = scroller.getBoundingClientRect();
      const out = [];
      for (const band of document.querySelectorAll(".pl-page-separator")) {
        const el = view.element(Number(band.dataset.key));
        const bandBox = band.getBoundingClientRect();
        if (!el?.isConnected || bandBox.bottom < box.top || bandBox.top > box.bottom) continue;
        const style = getComputedStyle(el);
        out.push({
          gap: Math.round(el.getBoundingClientRect().top - bandBox.bottom),
          height: Math.round(bandBox.height),
          width: Math.round(bandBox.width - scroller.clientWidth),
          marginTop: style.marginTop,
          marked: el.classList.contains("pl-page-start"),
        });
      }
      return out;
    });
    return found.length > 0 && found.every((f) => f.gap === 0) ? found : null;
  });
  for (const p of placement) assert.deepEqual(p, { gap: 0, height: 80, width: 0, marginTop: "80px", marked: true });
  assert.equal(await page.evaluate(() => document.querySelectorAll(".pl-page-start").length) <= expected.length, true);

  // Audits with the view on, in both themes.
  assert.deepEqual(await auditPage(page), [], "light theme");
  await page.emulateMedia({ colorScheme: "dark" });
  await page.waitForFunction(() => document.documentElement.classList.contains("dark"));
  assert.deepEqual(await auditPage(page), [], "dark theme");
  await until("the preference stored", () => storedPreferences(web.home.dataDir)?.paginationEnabled === true);

  // Off by the shortcut: no gap, no separator, no Page Break button.
  await page.locator(".pl-editor").focus();
  await page.keyboard.press("Control+Alt+Shift+KeyG");
  await showButton.waitFor();
  await until("nothing left", () => page.evaluate(() =>
    document.querySelectorAll(".pl-page-separator, .pl-page-start").length === 0));
  await pageBreakButton.waitFor({ state: "detached" });
  // Nothing is left in the height map either: the spacers add up to the blocks' own heights.
  assert.equal(await page.evaluate(() => {
    const view = window.__penloreEditor.view;
    let extra = 0;
    for (let i = 0; i < view.blockCount; i++) extra += view.heights.extra(i);
    return extra;
  }), 0);

  // On again: the same separators.
  await showButton.click();
  await until("the same separators again", async () => JSON.stringify(await separators(page)) === JSON.stringify(expected));

  // The settings switch shows the view on, and switches it off.
  await page.getByRole("button", { name: "Settings", exact: true }).click();
  const panel = page.getByRole("tabpanel", { name: "Editor" });
  const settingsSwitch = panel.getByRole("switch", { name: "Show Page Breaks", exact: true });
  assert.equal(await settingsSwitch.isChecked(), true);
  assert.equal(await panel.getByText("Display pagination indicators in the editor").count(), 1);
  await settingsSwitch.locator("xpath=ancestor::label[1]").click();
  await until("the switch off", async () => !(await settingsSwitch.isChecked()));
  await until("the preference stored off", () => storedPreferences(web.home.dataDir)?.paginationEnabled === false);
  assert.equal(await page.locator(".pl-page-separator, .pl-page-start").count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});
