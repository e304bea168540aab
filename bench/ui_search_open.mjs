// Opening a search hit in chromium against a running penlore-web, on a generated script whose
// last scene holds a phrase found nowhere else. Each round scrolls back to the top, opens the
// search dialog with its shortcut, types the phrase, waits for the hit and presses Enter; from
// that key press it times
// - the first frame that shows the hit's paragraph flashed with the phrase selected, and
// - the frame where the paragraph stands at the view's centre (a far hit is reached at once, a
//   near one by a smooth scroll),
// and prints medians and p90 beside the 100 ms goal.
//   node bench/ui_search_open.mjs <page url>      (BENCH_SMOKE=1: one short round)
import { fileURLToPath } from "node:url";
import { dirname, join } from "node:path";

const here = dirname(fileURLToPath(import.meta.url));
const { launchBrowser } = await import(join(here, "../e2e/lib/browser.mjs"));

const SMOKE = process.env.BENCH_SMOKE === "1";
const BLOCKS = SMOKE ? 300 : 1800;  // about 120 pages
const ROUNDS = SMOKE ? 1 : 15;
const PHRASE = "amber lighthouse";
const url = process.argv[2];
if (!url) throw new Error("usage: ui_search_open.mjs <page url>");

function generatedFountain() {
  const lines = [];
  const words = "the rain keeps falling on the old city while she waits by the window for news".split(" ");
  const sentence = (n, seed) => Array.from({ length: n }, (_, i) => words[(seed * 7 + i * 3) % words.length]).join(" ");
  for (let scene = 0; lines.length < BLOCKS; scene++) {
    lines.push(`INT. ROOM ${scene} - DAY`, sentence(24, scene), "MARY", sentence(14, scene), sentence(10, scene * 3));
  }
  lines.push("INT. LAST ROOM - NIGHT", `Far off, the ${PHRASE} turns.`);
  return lines.join("\n\n").replace(/\n\nMARY\n\n/g, "\n\nMARY\n") + "\n";
}

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
const fmt = (v) => (v === undefined ? "n/a" : v.toFixed(1));

const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.goto(url);
  await page.waitForFunction(() => document.querySelectorAll(".pl-editor > .pl-block").length > 0 && window.__penloreEditor?.stream.settled, null, { timeout: 30000 });
  const fountain = generatedFountain();
  await page.evaluate(async (bytes) => {
    await window.__penlore.api.scriptImportFile("fountain", "bench.fountain", bytes);
  }, Buffer.from(fountain, "utf8").toString("base64"));
  await page.waitForFunction((n) => window.__penloreEditor.view.blockCount >= n, BLOCKS, { timeout: 60000 });
  // The search reads the stored content: wait for the import's save.
  await page.waitForFunction(() => window.__penlore.stores.get("ScriptStore", "isSaving") === false, null, { timeout: 30000 }).catch(() => undefined);
  await page.waitForTimeout(2500);
  console.log(`ui_search_open: ${await page.evaluate(() => window.__penloreEditor.view.blockCount)} blocks${SMOKE ? " (smoke round)" : ""}`);

  const painted = [];
  const centred = [];
  for (let round = 0; round < ROUNDS; round++) {
    await page.evaluate(() => {
      const scroller = document.querySelector(".pl-editor").closest(".pl-editor-scroll") ?? (() => {
        let el = document.querySelector(".pl-editor").parentElement;
        while (el && !(el.scrollHeight > el.clientHeight && getComputedStyle(el).overflowY !== "visible")) el = el.parentElement;
        return el;
      })();
      scroller.scrollTop = 0;
      window.__benchScroller = scroller;
    });
    await page.locator(".pl-editor").click({ position: { x: 40, y: 20 } });
    await page.keyboard.press("Control+Shift+K");
    const dialog = page.getByRole("dialog", { name: "Search" });
    await dialog.waitFor();
    await page.keyboard.type(PHRASE);
    await dialog.getByRole("option").first().waitFor({ timeout: 10000 });
    await page.evaluate((phrase) => {
      window.__benchTimes = null;
      document.addEventListener("keydown", (e) => {
        if (e.key !== "Enter") return;
        const start = performance.now();
        let paintedAt = null;
        const frame = () => {
          const flash = document.querySelector(".pl-search-flash");
          const now = performance.now();
          if (flash && paintedAt === null && getSelection()?.toString() === phrase) {
            const box = flash.getBoundingClientRect();
            if (box.bottom > 0 && box.top < innerHeight) paintedAt = now - start;
          }
          if (paintedAt !== null) {
            const view = window.__benchScroller.getBoundingClientRect();
            const box = flash.getBoundingClientRect();
            if (Math.abs(box.top + box.height / 2 - (view.top + view.height / 2)) < 40) {
              window.__benchTimes = { painted: paintedAt, centred: now - start };
              return;
            }
          }
          if (now - start < 10000) requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
      }, { capture: true, once: true });
    }, PHRASE);
    await page.keyboard.press("Enter");
    const times = await page.waitForFunction(() => window.__benchTimes, null, { timeout: 15000 }).then((h) => h.jsonValue());
    painted.push(times.painted);
    centred.push(times.centred);
    await page.waitForFunction(() => !document.querySelector(".pl-search-flash"), null, { timeout: 10000 });
  }
  painted.sort((a, b) => a - b);
  centred.sort((a, b) => a - b);
  console.log(`  Enter -> paragraph painted in view, flashed, phrase selected: median ${fmt(percentile(painted, 50))} ms, p90 ${fmt(percentile(painted, 90))} ms (goal 100 ms; ${painted.length} rounds)`);
  console.log(`  Enter -> paragraph settled at the view's centre: median ${fmt(percentile(centred, 50))} ms, p90 ${fmt(percentile(centred, 90))} ms`);
} finally {
  await browser.close();
}
