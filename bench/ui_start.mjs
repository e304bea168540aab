// Opening Penlore in Chromium against penlore-web (the real core) on a data folder seeded by
// seed_workspace, its last open script a 200-page screenplay (about 3,000 blocks), side by side
// in one run with the browser's own cost: a static page holding the same blocks as plain
// paragraphs, served over the loopback the same way (HTTP from another process).
//   - Penlore: navigation start -> first frame showing the script's text; and, to show the
//     order, -> first frame showing the project tree's rows;
//   - static page: navigation start -> first frame showing the same text.
// The two loads alternate, each in a new tab (the previous one closed: one tab edits at a time).
// Prints medians and p90 and the ratio of the medians (goal: within 1.5x).
//   node bench/ui_start.mjs [build dir]     UI_START_ROUNDS (default 15) measured rounds each;
//   BENCH_SMOKE=1: one round, no warm-up (fails when a page never shows the text, never on figures)
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const { launchBrowser, serveDirectory } = await import(join(here, "../e2e/lib/browser.mjs"));
const { makeHome, startWebServer } = await import(join(here, "../e2e/lib/web_server.mjs"));
const { text } = await import(join(here, "../e2e/lib/workspace.mjs"));

const buildDir = resolve(process.argv[2] ?? join(here, "../build"));
const SMOKE = process.env.BENCH_SMOKE === "1";
const ROUNDS = SMOKE ? 1 : Math.max(5, Number(process.env.UI_START_ROUNDS || 15));
const GOAL_RATIO = 1.5;
const SECTION = text("en", "mainSidebar.privateSection");
// A phrase of every action line of the generated screenplay (bench/screenplay_generator.h).
const PHRASE = "picks up the photograph and studies it";

/** Installed in each page before its own scripts: when the text, and the tree, are first on a frame. */
function installStartBench({ phrase, section }) {
  const textShown = () => {
    // The blocks of the editor, or the paragraphs of the static page; the first screen's worth.
    const blocks = document.querySelectorAll(".pl-editor > .pl-block, body > p");
    for (let i = 0; i < blocks.length && i < 60; i++) if (blocks[i].textContent.includes(phrase)) return true;
    return false;
  };
  const treeShown = () => {
    const tree = [...document.querySelectorAll('[role="treegrid"]')].find((t) => t.getAttribute("aria-label") === section);
    return !!tree && tree.querySelectorAll('[role="row"][aria-level="2"]').length > 0;
  };
  const checks = new Set();
  const observer = new MutationObserver(() => [...checks].forEach((check) => check()));
  /** The first animation frame asked for once `ready()` holds (checked on every DOM change). */
  const frameWhen = (ready) => new Promise((resolveFrame) => {
    const check = () => {
      if (!ready()) return;
      checks.delete(check);
      if (checks.size === 0) observer.disconnect();
      const readyAt = performance.now();
      requestAnimationFrame(() => resolveFrame({ ready: readyAt, frame: performance.now() }));
    };
    checks.add(check);
    observer.observe(document, { subtree: true, childList: true, characterData: true });
    check();
  });
  window.__startBench = { text: frameWhen(textShown), tree: section ? frameWhen(treeShown) : null };
}

function seed(home) {
  const seeded = spawnSync(join(buildDir, "bench/seed_workspace"), [], { env: { ...process.env, ...home.env }, encoding: "utf8" });
  if (seeded.status !== 0) throw new Error(`seed_workspace failed:\n${seeded.stderr}`);
  return JSON.parse(seeded.stdout);
}

const settle = (ms) => new Promise((r) => setTimeout(r, ms));
function within(ms, what, promise) {
  let timer;
  const limit = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), ms); });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

/** One load of `url` in a new tab: the frame times since navigation start (`wait`: of the text, the tree or both). */
async function load(context, url, section, wait = "both") {
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.addInitScript(installStartBench, { phrase: PHRASE, section });
  await page.goto(url, { waitUntil: "commit" });
  const shown = await within(60000, `the ${wait} of ${url}`, page.evaluate(async (wait) => {
    const bench = window.__startBench;
    const text = wait === "tree" ? null : await bench.text;
    const tree = bench.tree && wait !== "text" ? await bench.tree : null;
    return { text: text?.frame ?? null, tree: tree?.frame ?? null };
  }, wait));
  if (errors.length) throw new Error(`page errors: ${errors.join("; ")}`);
  return { page, shown };
}

/** The open script's blocks as plain paragraphs. */
async function staticPageOf(page) {
  const texts = await page.evaluate(async () => {
    const snapshot = await window.__penlore.api.editorSnapshot();
    return snapshot.blocks.map(({ block }) => (block.children ?? []).map((r) => (r.type === "linebreak" ? "\n" : r.text ?? "")).join(""));
  });
  const escape = (s) => s.replace(/&/g, "&amp;").replace(/</g, "&lt;");
  return { blocks: texts.length, html: `<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8"><title>Static</title></head><body>\n` +
    texts.map((t) => `<p>${escape(t)}</p>`).join("\n") + "\n</body></html>\n" };
}

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
const median = (values) => percentile([...values].sort((a, b) => a - b), 0.5);
function report(label, values) {
  const sorted = [...values].sort((a, b) => a - b);
  console.log(`  ${label}: median ${median(values).toFixed(1)} ms, p90 ${percentile(sorted, 0.9).toFixed(1)} ms, ` +
    `range ${sorted[0].toFixed(1)}-${sorted[sorted.length - 1].toFixed(1)} ms (n=${values.length})`);
}

const home = makeHome();
const staticDir = mkdtempSync(join(tmpdir(), "penlore-static-"));
let server;
let staticServer;
let browser;
try {
  const seeded = seed(home);
  server = await startWebServer(join(buildDir, "host/web/penlore-web"), home, 120000);
  browser = await launchBrowser();
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });

  // The long script opened from its row once: the core keeps it open, as the last open script.
  let { page } = await load(context, server.url, SECTION, "tree");
  const tree = page.getByRole("treegrid", { name: SECTION });
  await tree.getByRole("row", { name: seeded.longScript, exact: true }).click();
  await page.waitForFunction((phrase) => [...document.querySelectorAll(".pl-editor > .pl-block")].some((b) => b.textContent.includes(phrase)),
    PHRASE, { timeout: 60000 });
  await page.evaluate(() => window.__penloreEditor.whenIdle());
  const staticPage = await staticPageOf(page);
  if (staticPage.blocks < (SMOKE ? 1 : 2000)) throw new Error(`the open script has ${staticPage.blocks} blocks`);
  writeFileSync(join(staticDir, "index.html"), staticPage.html);
  staticServer = await serveDirectory(staticDir);
  await settle(SMOKE ? 500 : 2000); // the opened script's extraction and saves

  const penlore = [];
  const plain = [];
  for (let round = SMOKE ? 1 : 0; round <= ROUNDS; round++) {
    await page.close();
    await settle(300);
    const opened = await load(context, server.url, SECTION);
    page = opened.page;
    const other = await load(context, staticServer.url, null, "text");
    await other.page.close();
    if (round === 0) continue; // warm-up
    penlore.push(opened.shown);
    plain.push(other.shown.text);
    await settle(200);
  }

  console.log(`ui_start in Chromium against penlore-web: the last open script has ${staticPage.blocks} blocks; ` +
    `${ROUNDS} round(s) of each page, alternating${SMOKE ? " (smoke run)" : " after one warm-up"}`);
  report("Penlore, navigation -> first frame with the script's text", penlore.map((r) => r.text));
  report("static page of the same blocks, navigation -> first frame with the text", plain);
  report("Penlore, navigation -> first frame with the project tree's rows", penlore.map((r) => r.tree));
  const ratio = median(penlore.map((r) => r.text)) / median(plain);
  console.log(`  ratio Penlore / static page (medians): ${ratio.toFixed(2)}x (goal within ${GOAL_RATIO}x)`);
  const textFirst = penlore.filter((r) => r.text <= r.tree).length;
  console.log(`  the script's text on a frame before or with the tree's rows: ${textFirst} of ${penlore.length} loads`);
} finally {
  await browser?.close();
  await server?.stop();
  await staticServer?.close();
  home.remove();
  rmSync(staticDir, { recursive: true, force: true });
}
