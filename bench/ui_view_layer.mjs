// The view layer's own costs in the browser against penlore-web (the real core):
//   - a language switch: from the new catalogue being applied to every text on screen redrawn,
//     in milliseconds and in displayed frames (catalogues loaded beforehand, so the fetch and the
//     core's round trip are not counted);
//   - one `store` event: the mirror update and the re-render of what reads the field, for a field
//     nothing reads and for one the formatting bar reads, beside an empty measurement.
// Prints medians (and p95) of each.
//   node bench/ui_view_layer.mjs [build dir]
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const { launchBrowser } = await import(join(here, "../e2e/lib/browser.mjs"));
const { makeHome, startWebServer } = await import(join(here, "../e2e/lib/web_server.mjs"));
const { openWorkspace } = await import(join(here, "../e2e/lib/workspace.mjs"));

const buildDir = resolve(process.argv[2] ?? join(here, "../build"));
// BENCH_SMOKE=1: a few rounds, to show the bench still runs.
const SMOKE = process.env.BENCH_SMOKE === "1";
const ROUNDS = Number(process.env.UI_VIEW_ROUNDS || (SMOKE ? 3 : 200));

const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
  return `median ${at(0.5).toFixed(3)}  p95 ${at(0.95).toFixed(3)}`;
};

const home = makeHome();
const server = await startWebServer(join(buildDir, "host/web/penlore-web"), home);
const browser = await launchBrowser();
try {
  const { page } = await openWorkspace(browser, server.url);
  const switches = await page.evaluate(async () => {
    const codes = ["en", "ru", "es", "fr", "zh", "tr", "de", "pt"];
    const { locale } = window.__penlore;
    for (const code of codes) await locale.load(code);
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    const out = { ms: [], frames: [] };
    for (let round = 0; round < 5; round++) {
      for (const code of [...codes.slice(1), "en"]) {
        await frame();
        const button = document.querySelector(".pl-account-button");
        const before = button.textContent;
        let frames = 0;
        let counting = true;
        const tick = () => { if (counting) { frames++; requestAnimationFrame(tick); } };
        const t0 = performance.now();
        const done = new Promise((resolve) => {
          const observer = new MutationObserver(() => {
            if (button.textContent !== before) { observer.disconnect(); resolve(performance.now()); }
          });
          observer.observe(document.body, { subtree: true, childList: true, characterData: true });
        });
        requestAnimationFrame(tick);
        // The apply step of a switch whose catalogue is here (the core's "locale" event path).
        await locale.follow(code);
        const t1 = await done;
        counting = false;
        out.ms.push(t1 - t0);
        out.frames.push(frames);
      }
    }
    return out;
  });

  const events = await page.evaluate(async (rounds) => {
    const { stores } = window.__penlore;
    const macrotask = () => new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = () => r(); c.port2.postMessage(0); });
    const measure = async (change) => {
      const times = [];
      for (let i = 0; i < rounds; i++) {
        await macrotask();
        const t0 = performance.now();
        change(i);
        await macrotask(); // React's render of the update runs before the next task
        times.push(performance.now() - t0);
      }
      return times;
    };
    const base = await measure(() => undefined);
    return {
      nothing: base,
      unread: await measure((i) => stores.apply("ScriptStore", { benchUnreadField: i })),
      // The page-break button comes and goes with pagination.
      read: await measure((i) => stores.apply("UIStore", { paginationEnabled: i % 2 === 0 })),
    };
  }, ROUNDS);

  console.log(`view layer in Chromium against penlore-web (${ROUNDS} rounds each):`);
  console.log(`  language switch, catalogue applied -> texts redrawn: ${stats(switches.ms)} ms; frames ${stats(switches.frames)}`);
  console.log(`  store event, empty measurement (a task turn):       ${stats(events.nothing)} ms`);
  console.log(`  store event, a field nothing reads:                 ${stats(events.unread)} ms`);
  console.log(`  store event, a field the formatting bar reads:      ${stats(events.read)} ms`);
} finally {
  await browser.close();
  await server.stop();
  home.remove();
}
