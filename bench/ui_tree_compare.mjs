// Page load to the project tree's first frame, two penlore-web builds side by side in one run:
// each build serves two data folders seeded by seed_workspace (50 projects of 20 scripts, the
// first project open), one with no script open and one with its 200-page script open (the page
// then holds that script's first screen). The four loads alternate round by round, their order
// turned each round, each in a new tab of its own browser context (the previous tab closed: one
// tab edits at a time). Then, in each build's page with no script open, opening the 200-page
// script from its row (another script opened first): the press -> the first frame with its
// text, alternating between the builds round by round. Prints, for each case, both builds'
// medians and p90 and the ratio of the medians (this build / the other).
//   node bench/ui_tree_compare.mjs [build dir]   UI_TREE_AGAINST=<penlore-web> the other build
//   (default: this build's, which measures the noise), UI_TREE_ROUNDS (default 15) rounds;
//   BENCH_SMOKE=1: one round, no warm-up (fails when a page never shows the tree, never on figures)
import { spawnSync } from "node:child_process";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const { launchBrowser } = await import(join(here, "../e2e/lib/browser.mjs"));
const { makeHome, startWebServer } = await import(join(here, "../e2e/lib/web_server.mjs"));
const { text } = await import(join(here, "../e2e/lib/workspace.mjs"));

const buildDir = resolve(process.argv[2] ?? join(here, "../build"));
const SMOKE = process.env.BENCH_SMOKE === "1";
const ROUNDS = SMOKE ? 1 : Math.max(5, Number(process.env.UI_TREE_ROUNDS || 15));
const SECTION = text("en", "mainSidebar.privateSection");
const THIS_BUILD = join(buildDir, "host/web/penlore-web");
const OTHER_BUILD = resolve(process.env.UI_TREE_AGAINST || THIS_BUILD);
// A phrase of every action line of the generated screenplay (bench/screenplay_generator.h).
const LONG_SCRIPT_PHRASE = "picks up the photograph and studies it";

/** In the page before its scripts: window.__treeFrame resolves at the first frame showing the rows. */
function installTreeFrame({ section, firstProject }) {
  const shown = () => {
    const tree = [...document.querySelectorAll('[role="treegrid"]')].find((t) => t.getAttribute("aria-label") === section);
    if (!tree) return false;
    const rows = [...tree.querySelectorAll('[role="row"]')];
    const first = rows.find((row) => row.getAttribute("aria-level") === "1");
    return (first?.getAttribute("aria-label") ?? first?.textContent.trim()) === firstProject && rows.length >= 20;
  };
  window.__treeFrame = new Promise((resolveFrame) => {
    const check = () => {
      if (!shown()) return;
      observer.disconnect();
      requestAnimationFrame(() => resolveFrame(performance.now()));
    };
    const observer = new MutationObserver(check);
    observer.observe(document, { subtree: true, childList: true, characterData: true });
    check();
  });
}

/** In the page before its scripts: window.__openBench times a press to the first frame with the long script's text. */
function installOpenBench(phrase) {
  const longShown = () => (document.querySelector('[role="textbox"][aria-multiline="true"]')?.textContent ?? "").includes(phrase);
  window.__openBench = {
    editorShown: () => document.querySelector('[role="textbox"][aria-multiline="true"]') !== null,
    longShown,
    /** Resolves to the time from the next pointerdown to the first frame with the long script's text. */
    arm() {
      const pressed = new Promise((resolvePress) => {
        const listener = (event) => {
          window.removeEventListener("pointerdown", listener, true);
          resolvePress(event.timeStamp);
        };
        window.addEventListener("pointerdown", listener, true);
      });
      const shown = new Promise((resolveFrame) => {
        const check = () => {
          if (!longShown()) return;
          observer.disconnect();
          requestAnimationFrame(() => resolveFrame(performance.now()));
        };
        const observer = new MutationObserver(check);
        observer.observe(document, { subtree: true, childList: true, characterData: true });
      });
      window.__openBench.opened = Promise.all([pressed, shown]).then(([at, frame]) => frame - at);
    },
  };
}

function seed(home, args) {
  const seeded = spawnSync(join(buildDir, "bench/seed_workspace"), args, { env: { ...process.env, ...home.env }, encoding: "utf8" });
  if (seeded.status !== 0) throw new Error(`seed_workspace failed:\n${seeded.stderr}`);
  return JSON.parse(seeded.stdout);
}

function within(ms, what, promise) {
  let timer;
  const limit = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), ms); });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}
const settle = (ms) => new Promise((r) => setTimeout(r, ms));
const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
const median = (values) => percentile([...values].sort((a, b) => a - b), 0.5);

const cases = [];
let browser;
try {
  for (const [build, binary] of [["this build", THIS_BUILD], ["other build", OTHER_BUILD]]) {
    for (const [open, args] of [["no script open", []], ["the 200-page script open", ["--last-open"]]]) {
      const home = makeHome();
      cases.push({ build, open, home, seeded: seed(home, args), server: null, binary, page: null, times: [] });
    }
  }
  for (const c of cases) c.server = await startWebServer(c.binary, c.home, 120000);
  browser = await launchBrowser();
  for (const c of cases) c.context = await browser.newContext({ viewport: { width: 1400, height: 900 } });

  const loadOnce = async (c) => {
    if (c.page) {
      await c.page.close();
      await settle(300);
    }
    const page = await c.context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));
    await page.addInitScript(installTreeFrame, { section: SECTION, firstProject: c.seeded.projects[0] });
    await page.addInitScript(installOpenBench, LONG_SCRIPT_PHRASE);
    await page.goto(c.server.url, { waitUntil: "commit" });
    const frame = await within(120000, `the tree (${c.build}, ${c.open})`, page.evaluate(() => window.__treeFrame));
    if (errors.length) throw new Error(`page errors: ${errors.join("; ")}`);
    c.page = page;
    return frame;
  };
  // One warm-up load of each (the core's own first loads), then the rounds.
  if (!SMOKE) for (const c of cases) await loadOnce(c);
  for (let round = 0; round < ROUNDS; round++) {
    const order = round % 2 === 0 ? cases : [...cases].reverse();
    for (const c of order) c.times.push(await loadOnce(c));
  }

  // Opening the long script from its row, in each build's page that opened with no script.
  const openers = cases.filter((c) => c.open === "no script open");
  const openOnce = async (c) => {
    const tree = c.page.getByRole("treegrid", { name: SECTION });
    const other = c.seeded.openProjectScripts.find((name) => name !== c.seeded.longScript);
    await tree.getByRole("row", { name: other, exact: true }).click();
    await c.page.waitForFunction(() => window.__openBench.editorShown() && !window.__openBench.longShown(), null, { timeout: 60000, polling: 50 });
    await settle(SMOKE ? 300 : 1500);
    await c.page.evaluate(() => window.__openBench.arm());
    await tree.getByRole("row", { name: c.seeded.longScript, exact: true }).click();
    const took = await within(120000, `the opened script (${c.build})`, c.page.evaluate(() => window.__openBench.opened));
    // The opened script's extraction and the tree's update run after it is shown.
    await settle(SMOKE ? 300 : 1500);
    return took;
  };
  for (const c of openers) c.opens = [];
  if (!SMOKE) for (const c of openers) await openOnce(c);
  for (let round = 0; round < ROUNDS; round++) {
    const order = round % 2 === 0 ? openers : [...openers].reverse();
    for (const c of order) c.opens.push(await openOnce(c));
  }

  console.log(`ui_tree_compare: page load -> first frame with the project rows, ${ROUNDS} alternating round(s)${SMOKE ? " (smoke run)" : " after one warm-up"}`);
  console.log(`  this build: ${THIS_BUILD}\n  other build: ${OTHER_BUILD}`);
  for (const open of ["no script open", "the 200-page script open"]) {
    const [mine, other] = ["this build", "other build"].map((build) => cases.find((c) => c.build === build && c.open === open));
    for (const c of [mine, other]) {
      const sorted = [...c.times].sort((a, b) => a - b);
      console.log(`  ${open}, ${c.build}: median ${median(c.times).toFixed(1)} ms, p90 ${percentile(sorted, 0.9).toFixed(1)} ms (n=${c.times.length})`);
    }
    console.log(`  ${open}: this build / other build, medians x${(median(mine.times) / median(other.times)).toFixed(2)}`);
  }
  console.log(`  opening the 200-page script from its row, press -> first frame with its text, ${ROUNDS} alternating round(s)`);
  const [mine, other] = openers;
  for (const c of openers) {
    const sorted = [...c.opens].sort((a, b) => a - b);
    console.log(`  open from its row, ${c.build}: median ${median(c.opens).toFixed(1)} ms, p90 ${percentile(sorted, 0.9).toFixed(1)} ms (n=${c.opens.length})`);
  }
  console.log(`  open from its row: this build / other build, medians x${(median(mine.opens) / median(other.opens)).toFixed(2)}`);
} finally {
  await browser?.close();
  for (const c of cases) {
    await c.server?.stop();
    c.home.remove();
  }
}
