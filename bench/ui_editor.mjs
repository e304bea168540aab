// The session's editor in Chromium against penlore-web (the real core):
//   - typing after view trips: the latency of a key (its input event -> the DOM patched from the
//     core's answer) typed into the script, then again after 30 trips script -> Trash ->
//     Favorites -> Settings -> script in the same run, and the ratio of the medians (goal <= 1.05);
//   - a 2 MB paste, as plain text and as word-processor HTML: the longest gap between two
//     displayed frames from the paste event until the pasted document is shown (goal <= 100 ms)
//     and the paste's total time, medians of the rounds.
//   node bench/ui_editor.mjs <build dir>     UI_EDITOR_ROUNDS (default 5) pastes of each kind,
//                                            UI_EDITOR_KEYS (default 120) keys before and after,
//                                            UI_EDITOR_TRIPS (default 30) view trips between
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const { launchBrowser } = await import(join(here, "../e2e/lib/browser.mjs"));
const { makeHome, startWebServer } = await import(join(here, "../e2e/lib/web_server.mjs"));

const buildDir = resolve(process.argv[2] ?? join(here, "../build"));
// BENCH_SMOKE=1: one short round of each, to show the bench still runs.
const SMOKE = process.env.BENCH_SMOKE === "1";
const ROUNDS = Math.max(1, Number(process.env.UI_EDITOR_ROUNDS || (SMOKE ? 1 : 5)));
const KEYS = Math.max(10, Number(process.env.UI_EDITOR_KEYS || (SMOKE ? 10 : 120)));
const TRIPS = Math.max(1, Number(process.env.UI_EDITOR_TRIPS || (SMOKE ? 2 : 30)));
const PASTE_BYTES = 2 * 1024 * 1024;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
};
const ms = (value) => `${value.toFixed(1)} ms`;

/** In the page: key latencies from the input event to the next patched DOM. */
function installKeyTiming() {
  const editor = window.__penloreEditor;
  const timing = { pending: [], latencies: [], patched: 0 };
  editor.root.addEventListener("beforeinput", () => timing.pending.push(performance.now()));
  editor.root.addEventListener("penlore:patched", () => {
    timing.patched++;
    const now = performance.now();
    for (const t of timing.pending.splice(0)) timing.latencies.push(now - t);
  });
  window.__keyTiming = timing;
}

async function typeKeys(page, count) {
  await page.evaluate(() => { window.__keyTiming.latencies = []; });
  const letters = "abcdefghijklmnopqrstuvwxyz ";
  for (let i = 0; i < count; i++) {
    const seen = await page.evaluate(() => window.__keyTiming.patched);
    await page.keyboard.press(letters[i % letters.length]);
    await page.waitForFunction((n) => window.__keyTiming.patched > n, seen);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
  }
  return page.evaluate(() => window.__keyTiming.latencies);
}

async function showView(page, label, view) {
  await page.locator(".pl-quick-entry", { hasText: label }).first().click();
  await page.waitForFunction((v) => window.__penlore.stores.get("UIStore", "currentView") === v, view);
}

async function trip(page, scriptId) {
  await showView(page, "Trash", "trash");
  await showView(page, "Favorites", "favorites");
  await showView(page, "Settings", "settings");
  await page.locator(`[role=row][aria-level="2"][data-key$="${scriptId}"]`).first().click();
  await page.waitForFunction((id) => window.__penlore.stores.get("ScriptStore", "activeScriptId") === id &&
    window.__penlore.stores.get("UIStore", "currentView") === "script" &&
    document.querySelector(".pl-editor-slot .pl-editor > .pl-block") !== null, scriptId, { timeout: 30000 });
  await page.evaluate(() => window.__penloreEditor.whenIdle());
}

/** Lines of a screenplay-like text, about `bytes` long. */
function pasteTexts(bytes) {
  const lines = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const line = i % 6 === 0 ? `INT. ROOM ${i} - DAY` : `She waits by the window for news, line ${i}, while the rain keeps falling.`;
    lines.push(line);
    size += line.length + 1;
  }
  const text = lines.join("\n");
  const html = `<html><head><style>p.MsoNormal{margin:0}</style></head><body><!--StartFragment-->${
    lines.map((l) => `<p class=MsoNormal><span style='font-family:"Courier New"'>${l}<o:p></o:p></span></p>`).join("\n")}<!--EndFragment--></body></html>`;
  return { text, html, lines: lines.length };
}

/** In the page: pastes, then resolves with the frame gaps and the total once the paste is shown. */
function pasteAndTime({ text, html }) {
  const editor = window.__penloreEditor;
  editor.send({ op: "selectAll" });
  return editor.whenIdle().then(() => new Promise((resolve) => {
    const frames = [];
    let done = false;
    const tick = (t) => {
      frames.push(t);
      if (!done) requestAnimationFrame(tick);
    };
    const start = performance.now();
    frames.push(start);
    requestAnimationFrame(tick);
    const data = new DataTransfer();
    if (html) data.setData("text/html", html);
    data.setData("text/plain", text);
    editor.root.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    editor.whenIdle().then(() => requestAnimationFrame((t) => {
      done = true;
      frames.push(t);
      let gap = 0;
      for (let i = 1; i < frames.length; i++) gap = Math.max(gap, frames[i] - frames[i - 1]);
      resolve({ gap, total: t - start, blocks: editor.view.blockCount });
    }));
  }));
}

const home = makeHome();
const server = await startWebServer(join(buildDir, "host/web/penlore-web"), home, 20000);
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.goto(server.url);
  await page.waitForFunction(() => window.__penloreEditor?.stream.settled && document.querySelector(".pl-editor-slot .pl-editor > .pl-block") &&
    document.querySelector(".pl-placeholder")?.hidden, null, { timeout: 30000 });
  const scriptId = await page.evaluate(() => window.__penlore.stores.get("ScriptStore", "activeScriptId"));
  await page.evaluate(installKeyTiming);
  await page.focus(".pl-editor");
  await page.keyboard.press("Control+End");
  await page.keyboard.press("Enter");
  await page.evaluate(() => window.__penloreEditor.whenIdle());

  // Two blocks of keys before the trips: their ratio is what this machine's noise alone gives.
  const first = await typeKeys(page, KEYS);
  const second = await typeKeys(page, KEYS);
  const before = [...first, ...second];
  for (let i = 0; i < TRIPS; i++) await trip(page, scriptId);
  await page.keyboard.press("Control+End");
  await page.keyboard.press("Enter");
  const after = await typeKeys(page, KEYS);
  const ratio = median(after) / median(before);
  const noise = median(second) / median(first);
  console.log(`typing, ${KEYS} keys: before ${TRIPS} view trips median ${ms(median(before))}, after ${ms(median(after))}; ratio ${ratio.toFixed(3)} (goal <= 1.05); ` +
    `two blocks before the trips: ratio ${noise.toFixed(3)}`);

  const texts = pasteTexts(PASTE_BYTES);
  for (const kind of ["text", "html"]) {
    const runs = [];
    for (let i = 0; i < ROUNDS; i++) {
      runs.push(await page.evaluate(pasteAndTime, kind === "text" ? { text: texts.text } : { text: texts.text, html: texts.html }));
    }
    const bytes = kind === "text" ? texts.text.length : texts.html.length;
    const gap = median(runs.map((r) => r.gap));
    console.log(`paste ${(bytes / 1048576).toFixed(1)} MB of ${kind} (${runs[0].blocks} blocks), ${ROUNDS} runs: longest frame gap median ${ms(gap)} ` +
      `(${(gap / 100).toFixed(2)} of the 100 ms goal), total median ${ms(median(runs.map((r) => r.total)))}`);
  }
} finally {
  await browser.close();
  await server.stop();
}
