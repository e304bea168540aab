// Web mode: a phrase typed into two scripts and a comment is found from the footer's Search
// button and its shortcut; the dialog's hint, empty and result states, its type labels and key
// hints; the second hit, in the script that is not open, is opened with the keyboard and the
// editor lands on it (the phrase selected, its paragraph scrolled to the centre and flashed).
// The comment's hit flashes its mark. A word six times in one script gives five hits (the open
// script's first), the list scrolls inside 400 px and up and down move through it in view.
// The dialog is clean under axe in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { auditPage } from "./lib/axe.mjs";
import { until } from "./lib/waiting.mjs";
import { whenIdle } from "./lib/web_page.mjs";
import { openWorkspace, text } from "./lib/workspace.mjs";
import { webSuite } from "./lib/web_suite.mjs";

const { decompressFromUTF16 } = createRequire(import.meta.url)("lz-string");
const web = webSuite();
const en = (path) => text("en", path);
const PHRASE = "silver lantern";
const SAMPLE = "Untitled Screenplay";
const SECOND = "Second Draft";

/** The stored content of every script of the data folder, decompressed. */
function storedContents(dataDir) {
  const file = join(dataDir, "vozozavez.db");
  if (!existsSync(file)) return [];
  const out = execFileSync("sqlite3", ["-json", `file:${file}?mode=ro`, "SELECT doc FROM scripts WHERE deleted = 0"], { encoding: "utf8" });
  return (out.trim() ? JSON.parse(out) : []).map(({ doc }) => {
    const record = JSON.parse(doc);
    return record.isCompressed ? decompressFromUTF16(record.content ?? "") : record.content ?? "";
  });
}

async function audit(page, what) {
  for (const theme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme: theme });
    await page.waitForFunction((dark) => document.documentElement.classList.contains("dark") === dark, theme === "dark");
    assert.deepEqual(await auditPage(page), [], `${what}, ${theme} theme`);
  }
}

test("a phrase in two scripts and a comment is found, and the second hit opens its script at the phrase", { skip: web.skip }, async () => {
  await web.start();
  const { page, errors } = await openWorkspace(web.browser, web.server.url);
  const activeScript = () => page.evaluate(() => window.__penlore.stores.get("ScriptStore", "activeScriptId"));
  const sampleId = await until("the sample open", activeScript);

  // The sample script: a new line with the phrase, and a comment on it that names it too.
  await page.locator(".pl-editor").click();
  await page.keyboard.press("Control+End");
  await page.keyboard.press("Enter");
  await page.keyboard.type(`The ${PHRASE} flickers.`);
  for (let i = 0; i < " flickers.".length; i++) await page.keyboard.press("ArrowLeft");
  for (let i = 0; i < "lantern".length; i++) await page.keyboard.press("Shift+ArrowLeft");
  await whenIdle(page);
  await page.keyboard.press("Control+k");
  const box = page.getByRole("dialog", { name: en("editor.comments.newBoxLabel") });
  await box.getByRole("textbox", { name: en("editor.comments.placeholder") }).fill(`Keep the ${PHRASE} lit`);
  await box.getByRole("button", { name: en("editor.comments.add"), exact: true }).click();
  await box.waitFor({ state: "detached" });

  // A second script holding the phrase; it stays open.
  await page.keyboard.press("Control+Alt+Shift+N");
  const newScript = page.getByRole("dialog", { name: en("modals.newScript.title") });
  await newScript.getByRole("textbox", { name: en("modals.newScript.titleLabel") }).fill(SECOND);
  await page.keyboard.press("Enter");
  await newScript.waitFor({ state: "hidden" });
  await until("the second script open", async () => ![null, sampleId].includes(await activeScript()) &&
    page.evaluate(() => document.querySelector(".pl-placeholder")?.hidden));
  await page.locator(".pl-editor").click();
  await page.keyboard.type(`A ${PHRASE} hangs by the door.`);
  await page.keyboard.press("Enter");
  await page.keyboard.type("echo echo echo echo echo");
  await until("both scripts stored with the phrase", () => storedContents(web.home.dataDir).filter((c) => c.includes(PHRASE)).length === 2, 20000);

  // The footer's button: named "Search", its tooltip showing the shortcut.
  const button = page.getByRole("button", { name: en("mainSidebar.footer.search"), exact: true });
  // Reached from the keyboard (the last thing the writer used), it shows its tooltip.
  await button.focus();
  const tooltip = page.getByRole("tooltip");
  await tooltip.waitFor();
  assert.match(await tooltip.innerText(), /^Search\s*Ctrl\+Shift\+K$/);

  // The shortcut opens the dialog with the hint.
  await page.mouse.move(700, 450);
  await page.locator(".pl-editor").click();
  await page.keyboard.press("Control+Shift+K");
  const dialog = page.getByRole("dialog", { name: en("modals.search.title") });
  await dialog.waitFor();
  assert.equal(await dialog.getAttribute("aria-describedby") !== null, true);
  assert.equal(await dialog.evaluate((el) => document.getElementById(el.getAttribute("aria-describedby"))?.textContent), en("modals.search.description"));
  const input = dialog.getByRole("textbox", { name: en("modals.search.title") });
  await until("the input focused", () => input.evaluate((el) => el === document.activeElement), 5000);
  assert.equal(await input.getAttribute("placeholder"), en("modals.search.placeholder"));
  await dialog.getByText(en("modals.search.minChars")).waitFor();
  assert.match(await dialog.innerText(), /↑↓\s*Navigate\s*↵\s*Open\s*Esc\s*Close/);

  await page.keyboard.type("s");
  await dialog.getByText(en("modals.search.minChars")).waitFor();
  await page.keyboard.type("ilverx");
  await dialog.getByText(`${en("modals.search.noResultsFor")} "silverx"`).waitFor();
  await page.keyboard.press("Backspace");
  await page.keyboard.type(" LANTERN");

  // Three hits: the open script's first, then the sample's script hit and its comment.
  const options = dialog.getByRole("option");
  await until("three hits", async () => (await options.count()) === 3);
  await dialog.getByText(`3 ${en("modals.search.results")}`).waitFor();
  const groups = await dialog.getByRole("group").allInnerTexts();
  assert.equal(groups.length, 2);
  assert.match(groups[0], new RegExp(`^Your First Project • ${SECOND}`));
  assert.match(groups[1], new RegExp(`^Your First Project • ${SAMPLE}`));
  const items = await options.allInnerTexts();
  assert.match(items[0], /Script Content\s*Script\s*A silver lantern hangs by the door\./);
  assert.match(items[1], /Script\s*\.\.\..*The silver lantern flickers\./s);
  assert.match(items[2], /Comment\s*Comment\s*Keep the silver lantern lit/);
  assert.equal(await options.nth(1).locator("mark").innerText(), PHRASE);
  await audit(page, "the search dialog with results");

  // Down to the second hit and Enter: the sample opens, the phrase selected and centred.
  await page.keyboard.press("ArrowDown");
  await until("the second hit highlighted", () => options.nth(1).evaluate((el) => el.hasAttribute("data-focused")));
  await page.keyboard.press("Enter");
  await dialog.waitFor({ state: "hidden" });
  await until("the sample open", async () => (await activeScript()) === sampleId);
  const landed = await until("the phrase selected and flashed", () => page.evaluate((phrase) => {
    const flash = document.querySelector(".pl-search-flash");
    const selected = window.getSelection()?.toString();
    if (!flash || selected !== phrase) return null;
    const style = getComputedStyle(flash);
    return { text: flash.textContent, selected, pulse: [style.animationName, style.animationDuration, style.animationTimingFunction, style.borderRadius] };
  }, PHRASE));
  assert.equal(landed.text, `The ${PHRASE} flickers.`);
  // The dark theme's pulse (the audit left the page dark), fading out over 3 s, corners rounded.
  assert.deepEqual(landed.pulse, ["pl-search-flash-dark", "3s", "ease-out", "4px"]);
  const snapshot = await page.evaluate(() => window.__penloreEditor.stream.transport.snapshot());
  const block = snapshot.blocks.find(({ key }) => key === snapshot.selection.anchor.key)?.block;
  const blockText = (block?.children ?? []).map((r) => r.text ?? "").join("");
  assert.equal(blockText, `The ${PHRASE} flickers.`);
  assert.deepEqual([snapshot.selection.anchor.offset, snapshot.selection.focus.offset], [4, 4 + PHRASE.length]);
  // Once the smooth scroll has settled, the paragraph stands at the centre of the editor's view.
  await until("the paragraph centred", () => page.evaluate(() => {
    const flash = document.querySelector(".pl-search-flash");
    if (!flash) return false;
    let scroller = flash.parentElement;
    while (scroller && !(scroller.scrollHeight > scroller.clientHeight && getComputedStyle(scroller).overflowY !== "visible")) scroller = scroller.parentElement;
    if (!scroller) return false;
    const box = flash.getBoundingClientRect();
    const view = scroller.getBoundingClientRect();
    const centre = view.top + Math.min(view.height, scroller.clientHeight) / 2;
    return Math.abs(box.top + box.height / 2 - centre) < 40;
  }), 8000);
  // The pulse is gone after 3 s.
  await until("the flash removed", () => page.evaluate(() => !document.querySelector(".pl-search-flash")), 6000);

  // Opened again, the dialog starts empty; Escape closes it.
  await button.click();
  await dialog.waitFor();
  assert.equal(await input.inputValue(), "");
  await dialog.getByText(en("modals.search.minChars")).waitFor();
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "hidden" });

  // The comment's hit, chosen with the pointer, flashes its mark in the open script (in the light
  // theme's yellow).
  await page.emulateMedia({ colorScheme: "light" });
  await page.waitForFunction(() => !document.documentElement.classList.contains("dark"));
  await button.click();
  await dialog.waitFor();
  await page.keyboard.type(PHRASE);
  await until("the comment's hit", async () => (await options.count()) === 3);
  await options.filter({ hasText: `Keep the ${PHRASE} lit` }).click();
  await dialog.waitFor({ state: "hidden" });
  const flashed = await until("the comment mark flashed", () => page.evaluate(() => {
    const flash = document.querySelector(".pl-search-flash");
    return flash ? { comment: flash.classList.contains("pl-comment"), text: flash.textContent, pulse: getComputedStyle(flash).animationName } : null;
  }));
  // (A selection inside one run marks the whole run.)
  assert.deepEqual(flashed, { comment: true, text: `The ${PHRASE} flickers.`, pulse: "pl-search-flash-light" });

  // A word six times in the open script gives five hits from it, listed before the other
  // script's under "Searching..." until the core answers; the list scrolls inside 400 px, and up
  // and down move the highlight, keeping it in view.
  await page.locator(".pl-editor").click();
  await page.keyboard.press("Control+End");
  await page.keyboard.press("Enter");
  await page.keyboard.type("echo echo echo echo echo echo");
  await until("the echoes stored", () => storedContents(web.home.dataDir).some((c) => c.includes("echo echo echo echo echo echo")), 20000);
  await button.click();
  await dialog.waitFor();
  await page.keyboard.type("echo");
  await dialog.getByText(en("modals.search.searching"), { exact: true }).waitFor();
  await until("ten hits", async () => (await options.count()) === 10);
  await dialog.getByText(`10 ${en("modals.search.results")}`).waitFor();
  assert.deepEqual((await dialog.getByRole("group").allInnerTexts()).map((g) => g.split("\n")[0]),
    [`Your First Project • ${SAMPLE}`, `Your First Project • ${SECOND}`]);
  assert.equal(await dialog.getByRole("group").first().getByRole("option").count(), 5);
  const results = dialog.locator(".pl-search-results");
  const bounds = await results.evaluate((el) => [getComputedStyle(el).maxHeight, getComputedStyle(el).overflowY, el.scrollHeight > el.clientHeight]);
  assert.deepEqual(bounds, ["400px", "auto", true]);
  const focusedItem = () => options.evaluateAll((els) => els.findIndex((el) => el.hasAttribute("data-focused")));
  await until("the first hit highlighted", async () => (await focusedItem()) === 0);
  for (let i = 0; i < 9; i++) await page.keyboard.press("ArrowDown");
  await until("the last hit highlighted", async () => (await focusedItem()) === 9);
  await until("the last hit scrolled into view", () => results.evaluate((el) => {
    const item = el.querySelectorAll("[role=option]")[9].getBoundingClientRect();
    const box = el.getBoundingClientRect();
    return item.top >= box.top - 1 && item.bottom <= box.bottom + 1;
  }));
  await page.keyboard.press("ArrowUp");
  await until("the ninth hit highlighted", async () => (await focusedItem()) === 8);
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "hidden" });
  assert.deepEqual(errors, []);
});
