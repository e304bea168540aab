// The statistics dialog in web mode: opened from the script toolbar on the sample script, its
// page count and runtime those `penlore-cli stats` gives for the stored document, the tabs moved
// through by keyboard, the charts drawn with their lists, axe clean in both themes; a scene typed
// just before the dialog opens reaches its figures while it is open.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { auditPage } from "./lib/axe.mjs";
import { skipFile } from "./lib/skip.mjs";
import { until } from "./lib/waiting.mjs";
import { typeScene } from "./lib/web_page.mjs";
import { chooseTheme, openWorkspace } from "./lib/workspace.mjs";
import { webSuite } from "./lib/web_suite.mjs";
import { cliOnDocument, storedDocument as storedDocumentOf } from "./lib/stored_document.mjs";

const cli = process.env.PENLORE_CLI;
if (!cli || !existsSync(cli)) skipFile(`penlore-cli is not built (${cli ?? "PENLORE_CLI unset"})`);
const web = webSuite();

const storedDocument = () => storedDocumentOf(web.home.dataDir);
const cliStats = (content) => cliOnDocument(cli, "stats", content);

const cardText = (dialog, label) => dialog.locator(".pl-statistics-card").filter({ hasText: label }).innerText();

test("the statistics of the sample script", { skip: web.skip }, async () => {
  await web.start();
  const { page, errors } = await openWorkspace(web.browser, web.server.url, { colorScheme: "light" });
  const content = await until("the stored sample", () => storedDocument());
  const expected = cliStats(content);
  assert.ok(expected.pages > 0, "the sample has pages");

  const button = page.getByRole("button", { name: "Statistics", exact: true });
  await button.click();
  const dialog = page.getByRole("dialog", { name: "Statistics" });
  await dialog.waitFor();
  const overview = dialog.getByRole("tab", { name: "Overview" });
  assert.equal(await overview.getAttribute("aria-selected"), "true", "Overview is shown first");
  await until("the figures", async () => (await cardText(dialog, "Pages")).includes(String(expected.pages)));
  const pages = (await cardText(dialog, "Pages")).split("\n").map((l) => l.trim()).filter(Boolean);
  assert.deepEqual(pages.slice(0, 2), ["Pages", String(expected.pages)]);
  assert.equal(pages[2], `${expected.totalWords.toLocaleString("en-US")} Words`);
  const runtime = (await cardText(dialog, "Runtime")).split("\n").map((l) => l.trim()).filter(Boolean);
  assert.deepEqual(runtime, ["Runtime", expected.runtimeText, "estimated"]);
  const ring = dialog.getByRole("img", { name: "Dialogue vs Action" });
  await until("the ring drawn", async () => (await ring.locator(".ct-slice-donut").count()) === 2);
  const slices = await ring.locator(".ct-slice-donut").evaluateAll((paths) => paths.map((p) => getComputedStyle(p).stroke));
  assert.deepEqual(slices, ["rgb(38, 98, 217)", "rgb(46, 184, 138)"], "dialogue and action in their colours");
  await dialog.getByText("Content Breakdown").waitFor();
  assert.equal(await dialog.getByText("Scene Extremes").count(), expected.longestScene ? 1 : 0);
  assert.deepEqual(await auditPage(page), [], "light theme, overview");

  // The tabs by keyboard: the arrows move the selection, the panel follows.
  await overview.focus();
  await page.keyboard.press("ArrowRight");
  const characters = dialog.getByRole("tab", { name: "Characters" });
  await until("Characters selected", async () => (await characters.getAttribute("aria-selected")) === "true");
  const charactersPanel = dialog.getByRole("tabpanel", { name: "Characters" });
  await charactersPanel.getByText("Dialogue Distribution").waitFor();
  if (expected.characterRows.length > 0) {
    await charactersPanel.getByRole("img", { name: "Dialogue Distribution" }).waitFor();
    await charactersPanel.getByText("All Characters").waitFor();
    const first = expected.characterRows[0];
    await charactersPanel.getByText(`${first.words.toLocaleString("en-US")} Words (${first.percent}%)`).first().waitFor();
    // One bar per charted character.
    await until("the bars drawn", async () => (await charactersPanel.locator(".ct-bar").count()) === expected.characterChart.length);
    // Painted: the page's content-security policy lets no style attribute through.
    const strokes = await charactersPanel.locator(".ct-bar").evaluateAll((bars) => bars.map((b) => getComputedStyle(b).stroke));
    assert.ok(strokes.every((s) => s !== "none" && s !== ""), strokes.join(", "));
  } else {
    await charactersPanel.getByText("No character dialogue data available").waitFor();
  }
  assert.deepEqual(await auditPage(page), [], "light theme, characters");

  await page.keyboard.press("ArrowRight");
  const locations = dialog.getByRole("tab", { name: "Locations" });
  await until("Locations selected", async () => (await locations.getAttribute("aria-selected")) === "true");
  const locationsPanel = dialog.getByRole("tabpanel", { name: "Locations" });
  await locationsPanel.getByText("Location Usage").waitFor();
  await locationsPanel.getByText(expected.locationRows.length > 0 ? "All Locations" : "No location data available").waitFor();

  // Closed by Escape; the focus goes back to the toolbar's button.
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached" });
  await until("the focus back on the button", () => button.evaluate((b) => document.activeElement === b));

  // The dark theme: the same dialog, as clean.
  await chooseTheme(page, "en", "dark");
  await page.waitForFunction(() => document.documentElement.classList.contains("dark"));
  await button.click();
  await dialog.waitFor();
  await until("the figures again", async () => (await cardText(dialog, "Pages")).includes(String(expected.pages)));
  assert.deepEqual(await auditPage(page), [], "dark theme, overview");
  await dialog.getByRole("tab", { name: "Characters" }).click();
  await dialog.getByRole("tabpanel", { name: "Characters" }).getByText("Dialogue Distribution").waitFor();
  assert.deepEqual(await auditPage(page), [], "dark theme, characters");
  assert.deepEqual(errors, []);
  await page.close();
});

test("a scene typed just before the dialog opens reaches its figures while it is open", { skip: web.skip, timeout: 60000 }, async () => {
  const server = web.server ?? (await web.start());
  const { page, errors } = await openWorkspace(web.browser, server.url);
  const button = page.getByRole("button", { name: "Statistics", exact: true });
  const dialog = page.getByRole("dialog", { name: "Statistics" });
  const figure = async (label) => Number((await cardText(dialog, label)).split("\n").map((l) => l.trim()).filter(Boolean)[1].replace(/,/g, ""));
  await button.click();
  await until("the figures", async () => (await dialog.locator(".pl-statistics-card").count()) === 4);
  const scenes = await figure("Scenes");
  const characters = await figure("Characters");
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached" });

  await page.locator(".pl-editor").click();
  await typeScene(page, [["heading", "EXT. LIGHTHOUSE - NIGHT"], ["action", "The lamp turns."], ["character", "KEEPER"], ["dialogue", "Another night."]]);
  await button.click();
  // The text reaches the save path and extraction after their delays; the open dialog follows.
  await until("the new scene counted", async () => (await figure("Scenes")) === scenes + 1, 10000);
  await until("the new character counted", async () => (await figure("Characters")) === characters + 1, 10000);
  await dialog.getByRole("tab", { name: "Characters" }).click();
  await dialog.getByRole("tabpanel", { name: "Characters" }).getByRole("listitem").filter({ hasText: "KEEPER" }).getByText("2 Words").waitFor();
  assert.deepEqual(errors, []);
  await page.close();
});
