// Where the project tree's first frame goes: loads the seeded workspace in Chromium against
// penlore-web with the DevTools protocol's CPU profiler running from navigation start to the
// first frame showing the tree's rows, and prints the largest self times (garbage collection,
// functions by their source position with a few characters of the code around it, forced style
// and layout work) averaged over a few loads, then the inclusive times by function name.
//   node bench/ui_tree_profile.mjs [build dir] [--last-open]   UI_TREE_PROFILE_LOADS (default 5)
//   --last-open: the 200-page script is the open one; PENLORE_WEB=<path> profiles another
//   penlore-web executable; COMPONENTS=1 lists only names in PascalCase (the components). Names
//   are readable when the interface was bundled without minifying.
import { spawnSync } from "node:child_process";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const { launchBrowser } = await import(join(here, "../e2e/lib/browser.mjs"));
const { makeHome, startWebServer } = await import(join(here, "../e2e/lib/web_server.mjs"));
const { text } = await import(join(here, "../e2e/lib/workspace.mjs"));

const args = process.argv.slice(2);
const buildDir = resolve(args.find((a) => !a.startsWith("--")) ?? join(here, "../build"));
const lastOpen = args.includes("--last-open");
const LOADS = Number(process.env.UI_TREE_PROFILE_LOADS || 5);
const SECTION = text("en", "mainSidebar.privateSection");

/** In the page before its scripts: resolves window.__treeShown at the first frame with the rows. */
function installTreeFrame(section) {
  window.__treeShown = new Promise((resolveFrame) => {
    const shown = () => {
      const tree = [...document.querySelectorAll('[role="treegrid"]')].find((t) => t.getAttribute("aria-label") === section);
      return !!tree && tree.querySelectorAll('[role="row"][aria-level="2"]').length > 0;
    };
    const observer = new MutationObserver(() => {
      if (!shown()) return;
      observer.disconnect();
      requestAnimationFrame(() => resolveFrame(performance.now()));
    });
    observer.observe(document, { subtree: true, childList: true, characterData: true });
  });
}

const home = makeHome();
const seedArgs = lastOpen ? ["--last-open"] : [];
const seeded = spawnSync(join(buildDir, "bench/seed_workspace"), seedArgs, { env: { ...process.env, ...home.env }, encoding: "utf8" });
if (seeded.status !== 0) throw new Error(`seed_workspace failed:\n${seeded.stderr}`);
const server = await startWebServer(process.env.PENLORE_WEB || join(buildDir, "host/web/penlore-web"), home, 120000);
const browser = await launchBrowser();
const selfTimes = new Map();
const frames = [];
const sources = new Map();
const totals = new Map();
try {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  let page;
  for (let load = 0; load <= LOADS; load++) {
    await page?.close();
    await new Promise((r) => setTimeout(r, 300));
    page = await context.newPage();
    await page.addInitScript(installTreeFrame, SECTION);
    const cdp = await context.newCDPSession(page);
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.setSamplingInterval", { interval: 100 });
    await cdp.send("Debugger.enable");
    cdp.on("Debugger.scriptParsed", async ({ scriptId, url }) => {
      if (!url || sources.has(url)) return;
      sources.set(url, "");
      try {
        sources.set(url, (await cdp.send("Debugger.getScriptSource", { scriptId })).scriptSource);
      } catch {
        // The page went away first.
      }
    });
    await cdp.send("Profiler.start");
    await page.goto(server.url, { waitUntil: "commit" });
    const frame = await page.evaluate(() => window.__treeShown);
    const { profile } = await cdp.send("Profiler.stop");
    if (load === 0) continue; // warm-up
    frames.push(frame);
    const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
    const dt = new Map();
    profile.samples.forEach((id, i) => dt.set(id, (dt.get(id) ?? 0) + (profile.timeDeltas[i] ?? 0) / 1000));
    // Inclusive times by function name (each name counted once per stack).
    const parent = new Map();
    for (const n of profile.nodes) for (const c of n.children ?? []) parent.set(c, n.id);
    for (const [id, ms] of dt) {
      const seen = new Set();
      for (let at = id; at !== undefined; at = parent.get(at)) {
        const name = nodes.get(at).callFrame.functionName;
        if (!name || seen.has(name)) continue;
        seen.add(name);
        totals.set(name, (totals.get(name) ?? 0) + ms);
      }
    }
    for (const [id, ms] of dt) {
      const { callFrame: f } = nodes.get(id);
      const key = `${f.functionName || "(anonymous)"} ${f.url.replace(/^.*\//, "").replace(/\?.*$/, "")}:${f.lineNumber + 1}:${f.columnNumber + 1}`;
      selfTimes.set(key, { ms: (selfTimes.get(key)?.ms ?? 0) + ms, frame: f });
    }
  }
  const sorted = [...frames].sort((a, b) => a - b);
  console.log(`first frame with the tree's rows${lastOpen ? " (long script open)" : ""}: median ${sorted[Math.floor(sorted.length / 2)].toFixed(1)} ms over ${LOADS} profiled loads`);
  const top = [...selfTimes.entries()].sort((a, b) => b[1].ms - a[1].ms).slice(0, 40);
  for (const [key, { ms, frame: f }] of top) {
    const source = [...sources.entries()].find(([url]) => url === f.url)?.[1] ?? "";
    const line = source.split("\n")[f.lineNumber] ?? "";
    const around = line.slice(Math.max(0, f.columnNumber - 20), f.columnNumber + 60).replace(/\s+/g, " ");
    console.log(`${(ms / LOADS).toFixed(1).padStart(7)} ms  ${key}  ${around}`);
  }
  console.log("inclusive, by function name:");
  for (const [name, ms] of [...totals.entries()].filter(([n]) => process.env.COMPONENTS ? /^[A-Z]/.test(n) : true).sort((a, b) => b[1] - a[1]).slice(0, 70)) console.log(`${(ms / LOADS).toFixed(1).padStart(7)} ms  ${name}`);
} finally {
  await browser.close();
  await server.stop();
  home.remove();
}
