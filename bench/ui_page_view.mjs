// A keystroke with the page view on and off, in Chromium against penlore-web (the real core), on
// a generated script of 3,000 blocks (200 pages of a feature script): for each key the time from
// its input event to the patched DOM, and to the end of the first frame after that (where the
// page view repositions its separators). Blocks of keys alternate off, on, off, on so drift
// falls on both sides; medians and the on/off ratios are printed.
//   node bench/ui_page_view.mjs <build dir>    UI_PAGE_VIEW_KEYS (default 100) keys per block;
//                                              BENCH_SMOKE=1: 10 keys, one block each
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const { launchBrowser } = await import(join(here, "../e2e/lib/browser.mjs"));
const { makeHome, startWebServer } = await import(join(here, "../e2e/lib/web_server.mjs"));

const buildDir = resolve(process.argv[2] ?? join(here, "../build"));
const SMOKE = process.env.BENCH_SMOKE === "1";
const KEYS = SMOKE ? 10 : Math.max(10, Number(process.env.UI_PAGE_VIEW_KEYS || 100));
const BLOCKS_PER_SIDE = SMOKE ? 1 : 2;
const SCRIPT_BLOCKS = 3000;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
};
const ms = (value) => `${value.toFixed(2)} ms`;
const started = Date.now();
const step = (what) => process.stderr.write(`ui_page_view: ${what} (${((Date.now() - started) / 1000).toFixed(1)} s)\n`);

/** [element type, text] lines of a screenplay of about `count` blocks. */
function screenplay(count) {
  const lines = [];
  for (let s = 0; lines.length < count; s++) {
    lines.push(["heading", `INT. ROOM ${s + 1} - DAY`]);
    lines.push(["action", `Rain hammers the windows. She crosses the room, picks up the photograph and studies it, scene ${s + 1}.`]);
    for (let e = 0; e < 4; e++) {
      lines.push(["character", e % 2 ? "NORA" : "SAM"]);
      lines.push(["dialogue", "I told you already, I was nowhere near the harbour that night. Ask anyone."]);
    }
    if (s % 5 === 4) lines.push(["transition", "CUT TO:"]);
  }
  return lines.slice(0, count);
}

/** Replaces the document by pasting `lines` as the program's own clipboard content (typed blocks). */
async function load(page, lines) {
  const fragment = JSON.stringify({
    type: "penlore/fragment",
    version: 1,
    blocks: lines.map(([scriptType, text]) => ({
      type: "script-paragraph", scriptType, version: 1, direction: null, format: "", indent: 0,
      children: [{ type: "text", text, format: 0, detail: 0, mode: "normal", style: "", version: 1 }],
    })),
  });
  await page.evaluate(async ({ data, text }) => {
    const editor = window.__penloreEditor;
    editor.send({ op: "selectAll" });
    editor.send({ op: "paste", private: data, text });
    await editor.stream.whenIdle();
  }, { data: fragment, text: lines.map((x) => x[1]).join("\n") });
}

/** In the page: per key, input event -> patched DOM, and -> the end of the next frame's work. */
function installKeyTiming() {
  const editor = window.__penloreEditor;
  const timing = { pending: [], patch: [], frame: [], patched: 0, framed: 0 };
  editor.root.addEventListener("beforeinput", () => timing.pending.push(performance.now()));
  editor.root.addEventListener("penlore:patched", () => {
    timing.patched++;
    const starts = timing.pending.splice(0);
    const now = performance.now();
    for (const t of starts) timing.patch.push(now - t);
    // Queued after the page view's own frame callbacks for this patch: it ends the frame's work.
    requestAnimationFrame(() => setTimeout(() => {
      const end = performance.now();
      for (const t of starts) timing.frame.push(end - t);
      timing.framed++;
    }, 0));
  });
  window.__keyTiming = timing;
}

async function typeKeys(page, count) {
  await page.evaluate(() => Object.assign(window.__keyTiming, { patch: [], frame: [] }));
  const letters = "abcdefghijklmnopqrstuvwxyz ";
  for (let i = 0; i < count; i++) {
    const seen = await page.evaluate(() => window.__keyTiming.framed);
    await page.keyboard.press(letters[i % letters.length]);
    await page.waitForFunction((n) => window.__keyTiming.framed > n, seen);
  }
  return page.evaluate(() => ({ patch: window.__keyTiming.patch, frame: window.__keyTiming.frame }));
}

async function setPageView(page, on) {
  await page.evaluate((value) => window.__penlore.api.uiSetPaginationEnabled(value), on);
  await page.waitForFunction((value) => (document.querySelectorAll(".pl-page-separator").length > 0) === value, on, { timeout: 30000 });
}

const home = makeHome();
const server = await startWebServer(join(buildDir, "host/web/penlore-web"), home, 20000);
const browser = await launchBrowser();
let failed = false;
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.goto(server.url);
  await page.waitForFunction(() => window.__penloreEditor?.stream.settled && document.querySelector(".pl-editor-slot .pl-editor > .pl-block") &&
    document.querySelector(".pl-placeholder")?.hidden, null, { timeout: 30000 });
  step("page open");
  await load(page, screenplay(SCRIPT_BLOCKS));
  step(`script loaded: ${await page.evaluate(() => {
    const view = window.__penloreEditor.view;
    const types = {};
    for (let i = 0; i < view.blockCount; i++) types[view.blockAt(i)?.scriptType] = (types[view.blockAt(i)?.scriptType] ?? 0) + 1;
    return `${view.blockCount} blocks, ${JSON.stringify(types)}`;
  })}`);
  await page.evaluate(installKeyTiming);
  // Typing in the middle of the script, at the end of a dialogue block.
  await page.evaluate(async () => {
    const editor = window.__penloreEditor;
    let i = Math.floor(editor.view.blockCount / 2);
    while (i < editor.view.blockCount && editor.view.blockAt(i)?.scriptType !== "dialogue") i++;
    editor.scrollToBlock(editor.view.keyAt(i));
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const run = editor.view.element(editor.view.keyAt(i)).querySelector(".pl-run").firstChild;
    document.querySelector(".pl-editor").focus();
    getSelection().collapse(run, run.length);
    await new Promise((r) => setTimeout(r, 50));
    await editor.whenIdle();
  });
  const results = { off: { patch: [], frame: [] }, on: { patch: [], frame: [] } };
  let separators = 0;
  for (let round = 0; round < BLOCKS_PER_SIDE; round++) {
    for (const side of ["off", "on"]) {
      await setPageView(page, side === "on");
      if (side === "on") separators = await page.evaluate(() => document.querySelectorAll(".pl-page-separator").length);
      step(`page view ${side}`);
      const timed = await typeKeys(page, KEYS);
      results[side].patch.push(...timed.patch);
      results[side].frame.push(...timed.frame);
    }
  }
  await setPageView(page, false);
  const blocks = await page.evaluate(() => window.__penloreEditor.view.blockCount);
  const line = (what) => {
    const off = median(results.off[what]);
    const on = median(results.on[what]);
    return `${what === "patch" ? "input -> patched DOM" : "input -> end of next frame"}: off ${ms(off)}, on ${ms(on)}, ratio on/off ${(on / off).toFixed(3)}`;
  };
  console.log(`page view keystroke, ${blocks} blocks, ${separators + 1} pages, ${results.on.patch.length} keys each side:`);
  console.log(`  ${line("patch")}`);
  console.log(`  ${line("frame")}`);
  if (!(results.on.patch.length >= KEYS && results.off.patch.length >= KEYS && separators > 100)) {
    console.error("ui_page_view: the keys or the separators were not all seen");
    failed = true;
  }
} catch (error) {
  console.error("ui_page_view:", error);
  failed = true;
} finally {
  await browser.close();
  await server.stop();
  home.remove();
}
process.exit(failed ? 1 : 0);
