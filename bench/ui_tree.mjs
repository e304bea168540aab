// The project tree of a large workspace in Chromium against penlore-web (the real core), on a
// data folder seeded by seed_workspace: 50 projects of 20 scripts with 200 scenes and 10
// characters each, the first project open, its first script a 200-page screenplay.
//   - page load: navigation start -> first frame showing the tree's rows in view (the first
//     project with its scripts);
//   - tree reload (the reload the trash's restore runs): the request -> first frame after the
//     answer with the project rows;
//   - reorder a script within its project by the tree's keyboard move: the dropping Enter ->
//     first frame showing the new order;
//   - open the 200-page script from its row: the press -> first frame with its text in the editor;
//   - page load again with that script open (the page then holds its first screen).
// Rows are found by role and name, the editor by its role and the script's text. Each end is the
// first animation frame asked for once the DOM shows the change (checked on DOM changes, never
// by polling on animation frames). Prints median, p90 and the ratio of the median to its goal,
// and beneath each: when the DOM showed it, and the bridge messages the page received meanwhile
// (how many, the largest, the page's time handling them), to tell the page's share from the core's.
//   node bench/ui_tree.mjs [build dir]      UI_TREE_ROUNDS (default 9) measured rounds each
import { spawnSync } from "node:child_process";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const { launchBrowser } = await import(join(here, "../e2e/lib/browser.mjs"));
const { makeHome, startWebServer } = await import(join(here, "../e2e/lib/web_server.mjs"));
const { text } = await import(join(here, "../e2e/lib/workspace.mjs"));

const buildDir = resolve(process.argv[2] ?? join(here, "../build"));
// BENCH_SMOKE=1: one measured round of each, to show the bench still runs.
const ROUNDS = process.env.BENCH_SMOKE === "1" ? 1 : Math.max(9, Number(process.env.UI_TREE_ROUNDS || 9));
const SECTION = text("en", "mainSidebar.privateSection");
// A phrase of every action line of the generated screenplay (bench/screenplay_generator.h).
const LONG_SCRIPT_PHRASE = "picks up the photograph and studies it";
const GOALS = { load: 200, reload: 200, reorder: 1000 / 60, open: 100 };

/** Installed in the page before its own scripts: finding the tree's rows and timing frames. */
function installTreeBench({ section, projects, phrase }) {
  const rowName = (row) => row.getAttribute("aria-label") ?? row.textContent.trim();
  const bench = {
    /** The rows of the tree named `section` in DOM order, as { level, name }; null when absent. */
    rows() {
      const tree = [...document.querySelectorAll('[role="treegrid"], [role="tree"]')].find((t) => t.getAttribute("aria-label") === section);
      if (!tree) return null;
      return [...tree.querySelectorAll('[role="row"], [role="treeitem"]')]
        .map((row) => ({ level: Number(row.getAttribute("aria-level")), name: rowName(row) }))
        .filter((row) => row.level > 0);
    },
    /** The tree shows its rows: the first project with its scripts, and every project row in
     * the DOM is one of the workspace's (the tree makes only the rows in view). */
    projectsShown() {
      const rows = bench.rows() ?? [];
      const names = rows.filter((r) => r.level === 1).map((r) => r.name);
      return names[0] === projects[0] && rows.length >= 20 && names.every((name) => projects.includes(name));
    },
    /** The names of the rows directly under the project row `project`. */
    childrenOf(project) {
      const rows = bench.rows() ?? [];
      const start = rows.findIndex((r) => r.level === 1 && r.name === project);
      if (start < 0) return [];
      const out = [];
      for (const row of rows.slice(start + 1)) {
        if (row.level <= 1) break;
        if (row.level === 2) out.push(row.name);
      }
      return out;
    },
    editorText() {
      const editor = document.querySelector('[role="textbox"][aria-multiline="true"]');
      return editor ? editor.textContent : null;
    },
    longScriptShown: () => (bench.editorText() ?? "").includes(phrase),
    checks: new Set(),
    /**
     * Resolves to { ready, frame } (performance.now() values): when `ready()` first held, checked
     * now, after every DOM change and at poke(), and the first animation frame asked for then.
     */
    frameWhen(ready) {
      return new Promise((resolveFrame) => {
        const check = () => {
          if (!ready()) return;
          bench.checks.delete(check);
          if (bench.checks.size === 0) observer.disconnect();
          const readyAt = performance.now();
          requestAnimationFrame(() => resolveFrame({ ready: readyAt, frame: performance.now() }));
        };
        bench.checks.add(check);
        observer.observe(document, { subtree: true, childList: true, characterData: true });
        check();
      });
    },
    poke: () => [...bench.checks].forEach((check) => check()),
    /** The time stamp of the next event of `type` (capture phase, before the page's handlers). */
    nextEvent(type, accept = () => true) {
      return new Promise((resolveEvent) => {
        const listener = (event) => {
          if (!accept(event)) return;
          window.removeEventListener(type, listener, true);
          resolveEvent(event.timeStamp);
        };
        window.addEventListener(type, listener, true);
      });
    },
  };
  const observer = new MutationObserver(() => bench.poke());
  // Where the time goes: each bridge message the page receives, and the page's time handling it
  // (parsing, the store mirror, and the renders it flushes in the microtasks right after).
  bench.messages = [];
  const onmessage = Object.getOwnPropertyDescriptor(WebSocket.prototype, "onmessage");
  Object.defineProperty(WebSocket.prototype, "onmessage", {
    set(fn) {
      onmessage.set.call(this, (event) => {
        const start = performance.now();
        const entry = [start, typeof event.data === "string" ? event.data.length : 0, 0];
        bench.messages.push(entry);
        try {
          return fn(event);
        } finally {
          queueMicrotask(() => { entry[2] = performance.now() - start; });
        }
      });
    },
    get() { return onmessage.get.call(this); },
  });
  /** The messages received between two times: their count, the largest, the page's time on them. */
  bench.costs = (from, to) => {
    const inside = bench.messages.filter(([at]) => at >= from && at <= to);
    return {
      count: inside.length,
      largest: Math.max(0, ...inside.map(([, n]) => n)),
      handling: inside.reduce((sum, [, , ms]) => sum + ms, 0),
    };
  };
  window.__treeBench = bench;
  bench.loaded = bench.frameWhen(bench.projectsShown);
}

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
function report(label, values, goal) {
  const sorted = [...values].sort((a, b) => a - b);
  const median = percentile(sorted, 0.5);
  const goalText = goal ? `; goal ${goal.toFixed(1)} ms, median x${(median / goal).toFixed(2)}` : "";
  console.log(`  ${label}: median ${median.toFixed(1)} ms, p90 ${percentile(sorted, 0.9).toFixed(1)} ms (n=${values.length}${goalText})`);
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

/** One page load in a fresh tab (the previous tab closed, so this one edits). */
async function loadPage(context, url, seeded) {
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.addInitScript(installTreeBench, { section: SECTION, projects: seeded.projects, phrase: LONG_SCRIPT_PHRASE });
  await page.goto(url, { waitUntil: "commit" });
  const shown = await within(120000, "the tree after a page load", page.evaluate(async () => {
    const bench = window.__treeBench;
    const loaded = await bench.loaded;
    return { ...loaded, ...bench.costs(0, loaded.frame) };
  }));
  if (errors.length) throw new Error(`page errors: ${errors.join("; ")}`);
  return { page, shown };
}

async function measureReload(page) {
  return within(120000, "the reloaded tree", page.evaluate(async () => {
    const bench = window.__treeBench;
    let repliedAt = 0;
    const t0 = performance.now();
    void window.__penlore.api.projectsLoadProjectsFromDB().then(() => {
      repliedAt = performance.now();
      bench.poke();
    });
    const { ready, frame } = await bench.frameWhen(() => repliedAt > 0 && bench.projectsShown());
    return { answer: repliedAt - t0, dom: ready - t0, frame: frame - t0, ...bench.costs(t0, frame) };
  }));
}

/**
 * The times from the page's event `start` (a promise of its time stamp on the bench) to the DOM
 * and the first frame of `end` (a frameWhen promise), with the bridge's costs meanwhile.
 */
function timed(page, what, start, end) {
  return within(120000, what, page.evaluate(async ([startName, endName]) => {
    const bench = window.__treeBench;
    const [started, { ready, frame }] = await Promise.all([bench[startName], bench[endName]]);
    return { dom: ready - started, frame: frame - started, ...bench.costs(started, frame) };
  }, [start, end]));
}

/** Moves the third script of the open project between the first two by the keyboard. */
async function measureReorder(page, project) {
  const before = await page.evaluate((p) => window.__treeBench.childrenOf(p), project);
  const [first, second, third] = before;
  const tree = page.getByRole("treegrid", { name: SECTION }).or(page.getByRole("tree", { name: SECTION }));
  const row = tree.getByRole("row", { name: third, exact: true });
  // The row first: the tree keeps focus on its focused row, and hands it to the row's drag button.
  await row.focus();
  await row.getByRole("button", { name: `Drag ${third}` }).focus();
  await page.keyboard.press("Enter");
  // The drag starts once the core has answered with its drop places: the focus is on one then.
  await page.waitForFunction(() => /^(Insert|Drop)/.test(document.activeElement?.getAttribute("aria-label") ?? ""));
  const target = `Insert between ${first} and ${second}`;
  for (let i = 0; ; i++) {
    const label = await page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? "");
    if (label.includes(target)) break;
    if (i > 60) throw new Error(`no drop target "${target}" (last: "${label}")`);
    await page.keyboard.press("ArrowUp");
  }
  await page.evaluate(([p, order]) => {
    const bench = window.__treeBench;
    bench.dropped = bench.nextEvent("keydown", (e) => e.key === "Enter");
    bench.reordered = bench.frameWhen(() => bench.childrenOf(p).slice(0, 3).join("\n") === order.join("\n"));
  }, [project, [first, third, second]]);
  await page.keyboard.press("Enter");
  const result = await timed(page, "the reordered tree", "dropped", "reordered");
  await settle(500);
  return result;
}

/** Opens another script, then the long one from its row. */
async function measureOpen(page, longScript, otherScript) {
  const tree = page.getByRole("treegrid", { name: SECTION }).or(page.getByRole("tree", { name: SECTION }));
  await tree.getByRole("row", { name: otherScript, exact: true }).click();
  await page.waitForFunction(() => {
    const shown = window.__treeBench.editorText();
    return shown !== null && !window.__treeBench.longScriptShown();
  }, null, { timeout: 60000, polling: 50 });
  await settle(1500);
  await page.evaluate(() => {
    const bench = window.__treeBench;
    bench.pressed = bench.nextEvent("pointerdown");
    bench.opened = bench.frameWhen(bench.longScriptShown);
  });
  await tree.getByRole("row", { name: longScript, exact: true }).click();
  const result = await timed(page, "the opened script", "pressed", "opened");
  // The opened script's extraction and the tree's update run after it is shown.
  await settle(1500);
  return result;
}

/** Runs `measure` once to warm up, then ROUNDS times; returns the measured results. */
async function rounds(measure) {
  const out = [];
  for (let round = 0; round <= ROUNDS; round++) {
    const result = await measure();
    if (round > 0) out.push(result);
  }
  return out;
}

/** The figure `key` of each result, its page-side costs beneath it. */
function reportFigure(label, results, goal, parts) {
  report(label, results.map((r) => r.frame), goal);
  for (const [key, name] of parts) report(`  ${name}`, results.map((r) => r[key]));
  report("  the page handling the bridge's messages in that time", results.map((r) => r.handling));
  const median = (key) => percentile([...results.map((r) => r[key])].sort((a, b) => a - b), 0.5);
  console.log(`    bridge messages received in that time: median ${median("count")}, the largest median ${(median("largest") / 1e6).toFixed(2)} M characters`);
}

const home = makeHome();
let server;
let browser;
try {
  const seeded = seed(home);
  server = await startWebServer(join(buildDir, "host/web/penlore-web"), home, 120000);
  browser = await launchBrowser();
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });

  // Each load in a new tab, the previous one closed first (one tab edits at a time). The warm-up
  // load follows the core's own first tree load at its start.
  let page;
  const loads = await rounds(async () => {
    if (page) {
      await page.close();
      await settle(300);
    }
    const loaded = await loadPage(context, server.url, seeded);
    page = loaded.page;
    return loaded.shown;
  });
  await settle(1000);
  const reloads = await rounds(async () => {
    const result = await measureReload(page);
    await settle(300);
    return result;
  });
  const reorders = await rounds(() => measureReorder(page, seeded.openProject));
  const scripts = await page.evaluate((p) => window.__treeBench.childrenOf(p), seeded.openProject);
  const other = scripts.find((s) => s !== seeded.longScript);
  const opens = await rounds(() => measureOpen(page, seeded.longScript, other));
  // The long script is the open one now: the page the core serves holds its first screen.
  const openLoads = await rounds(async () => {
    await page.close();
    await settle(300);
    const loaded = await loadPage(context, server.url, seeded);
    page = loaded.page;
    return loaded.shown;
  });

  const rows = await page.evaluate(() => window.__treeBench.rows().length);
  console.log(`ui_tree in Chromium against penlore-web: ${seeded.projects.length} projects x ${seeded.openProjectScripts.length} scripts x 200 scenes (+10 characters each), ` +
    `one project open (${rows} rows), a ${seeded.longScriptBlocks}-block script; ${ROUNDS} rounds each after one warm-up`);
  reportFigure("page load, navigation -> first frame with the project rows", loads, GOALS.load, [["ready", "navigation -> project rows in the DOM"]]);
  reportFigure("tree reload, request -> first frame with the reloaded rows", reloads, GOALS.reload, [["answer", "request -> the core's answer"]]);
  reportFigure("reorder a script by keyboard, drop -> first frame with the new order", reorders, GOALS.reorder, [["dom", "drop -> new order in the DOM"]]);
  reportFigure(`open the ${seeded.longScriptBlocks}-block script from its row, press -> first frame with its text`, opens, GOALS.open,
    [["dom", "press -> its text in the DOM"]]);
  reportFigure(`page load with the ${seeded.longScriptBlocks}-block script open (its first screen in the page), navigation -> first frame with the project rows`, openLoads, GOALS.load,
    [["ready", "navigation -> project rows in the DOM"]]);
} finally {
  await browser?.close();
  await server?.stop();
  home.remove();
}
