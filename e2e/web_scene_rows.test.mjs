// Web mode: the scene rows' controls share one tooltip and one picker. The tooltip comes under a
// still pointer and at once on keyboard focus, names the control it describes, goes with the
// pointer, a press or Escape, and passes to the next control at once; the strip says whether its
// picker is open and has the focus back when it closes. A long script's rows all come, in order,
// one per scene, the last reachable with End; the rows with their tooltip pass axe in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { auditPage } from "./lib/axe.mjs";
import { until } from "./lib/waiting.mjs";
import { makeHome } from "./lib/web_server.mjs";
import { webSuite } from "./lib/web_suite.mjs";
import { openWorkspace } from "./lib/workspace.mjs";

const web = webSuite();
const SEED = process.env.PENLORE_WEB ? join(dirname(process.env.PENLORE_WEB), "../../bench/seed_workspace") : "";
const STRIP = "Click to set scene color";

async function open(url, colorScheme = "light") {
  const opened = await openWorkspace(web.browser, url, { colorScheme });
  const list = opened.page.getByRole("grid", { name: "Scene list" });
  await list.getByRole("row").first().waitFor({ timeout: 20000 });
  return { ...opened, list, scene: (n) => list.getByRole("row", { name: new RegExp(`^Scene ${n}: `) }) };
}

const activeLabel = (page) => page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? null);
const tooltip = (page) => page.getByRole("tooltip");

test("one tooltip for the rows: under a still pointer, on keyboard focus, gone with the pointer, a press or Escape", { skip: web.skip }, async () => {
  await web.start();
  const { page, errors, scene } = await open(web.server.url);
  const strip = (n) => scene(n).getByRole("button", { name: STRIP });

  // Under the pointer: shown after the delay, describing the strip, gone when the pointer leaves.
  await strip(1).hover();
  await tooltip(page).waitFor();
  assert.equal(await tooltip(page).textContent(), STRIP);
  const described = await strip(1).getAttribute("aria-describedby");
  assert.ok(described, "the strip names its tooltip");
  assert.equal(await page.evaluate((id) => document.getElementById(id)?.textContent, described), STRIP);
  // The next strip's tooltip comes at once (one tooltip is open), and the first no longer names one.
  await strip(2).hover();
  await until("the second strip's tooltip", async () => (await strip(2).getAttribute("aria-describedby")) !== null);
  assert.equal(await tooltip(page).count(), 1);
  assert.equal(await strip(1).getAttribute("aria-describedby"), null);
  await page.mouse.move(5, 5);
  await tooltip(page).waitFor({ state: "hidden" });
  assert.equal(await strip(2).getAttribute("aria-describedby"), null);

  // A press takes it away (the press opens the strip's picker, which Escape closes).
  await scene(1).getByRole("button", { name: "Regenerate with AI" }).hover();
  await until("the assistant button's tooltip", async () => (await tooltip(page).textContent().catch(() => "")) === "Regenerate with AI");
  await strip(3).hover();
  await until("the third strip's tooltip", async () => (await strip(3).getAttribute("aria-describedby")) !== null);
  await page.mouse.down();
  await tooltip(page).waitFor({ state: "hidden" });
  await page.mouse.up();
  await page.getByRole("dialog", { name: "Scene Color" }).waitFor();
  await page.keyboard.press("Escape");
  await page.getByRole("dialog", { name: "Scene Color" }).waitFor({ state: "hidden" });
  await page.mouse.move(5, 5);

  // Keyboard: at once on the strip reached with Right, gone with Escape, the focus kept.
  await scene(2).focus();
  await page.keyboard.press("ArrowRight");
  assert.equal(await activeLabel(page), STRIP);
  await tooltip(page).waitFor();
  assert.equal(await tooltip(page).textContent(), STRIP);
  await page.keyboard.press("Escape");
  await tooltip(page).waitFor({ state: "hidden" });
  assert.equal(await activeLabel(page), STRIP);
  // Moving on to the next control moves the tooltip with the focus.
  await page.keyboard.press("ArrowRight");
  await until("the assistant button's tooltip", async () => (await tooltip(page).textContent().catch(() => "")) === "Regenerate with AI");

  // The strip's picker: the strip says it is open, and has the focus back once it closes.
  await page.keyboard.press("ArrowLeft");
  assert.equal(await strip(2).getAttribute("aria-expanded"), "false");
  await page.keyboard.press("Enter");
  const picker = page.getByRole("dialog", { name: "Scene Color" });
  await picker.waitFor();
  assert.equal(await strip(2).getAttribute("aria-expanded"), "true");
  assert.equal(await picker.getByRole("button", { name: "Regenerate with AI" }).count(), 0, "the strip's picker holds the colours only");
  await page.keyboard.press("Escape");
  await picker.waitFor({ state: "hidden" });
  await until("the focus back on the strip", async () => (await activeLabel(page)) === STRIP);
  assert.equal(await strip(2).getAttribute("aria-expanded"), "false");
  assert.deepEqual(errors, []);
  await page.close();
});

test("a long script's rows all come, one per scene in order, the last reached with End; the rows pass axe in both themes", { skip: web.skip || (!existsSync(SEED) && "seed_workspace is not built") }, async () => {
  const home = makeHome();
  web.defer(() => home.remove());
  const seeded = spawnSync(SEED, ["--projects", "1", "--scripts", "2", "--blocks", "900", "--last-open"], { env: { ...process.env, ...home.env }, encoding: "utf8" });
  assert.equal(seeded.status, 0, seeded.stderr);
  const server = await web.startOn(home);
  for (const colorScheme of ["light", "dark"]) {
    const { page, errors, list, scene } = await open(server.url, colorScheme);
    const count = Number((await page.locator(".pl-scenes-footer-count").textContent()).match(/^(\d+) scenes$/)?.[1]);
    assert.ok(count > 40, `a long script (${count} scenes)`);
    await until("every row is drawn", async () => (await list.locator(".pl-scene-row").count()) === count);
    assert.equal(Number(await list.getAttribute("aria-rowcount")), count);
    assert.equal(await list.locator(".pl-scene-rows-pending").count(), 0, "no room is left waiting for rows");
    const labels = await list.locator(".pl-scene-row").evaluateAll((rows) => rows.map((r) => r.getAttribute("aria-label")));
    labels.forEach((label, i) => assert.match(label, new RegExp(`^Scene ${i + 1}: `)));

    await scene(1).focus();
    await page.keyboard.press("End");
    assert.match(await activeLabel(page), new RegExp(`^Scene ${count}: `));
    await scene(count).getByRole("button", { name: STRIP }).hover();
    await tooltip(page).waitFor();
    assert.deepEqual(await auditPage(page), [], `${colorScheme}: the rows with a tooltip`);
    assert.deepEqual(errors, []);
    await page.close();
  }
});
