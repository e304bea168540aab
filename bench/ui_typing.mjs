// Typing latency in the browser: from the input event of a key press to the DOM showing the
// core's patch for it, on a generated 200-page script (about 3,000 blocks), one key at a time,
// and the next frame after it. Also reports when the typed character first shows (plain typing
// is drawn at once).
//   node bench/ui_typing.mjs harness <harness dir>   the front end on its in-page test core
//   node bench/ui_typing.mjs web <page url>          a running penlore-web (real core) whose data
//                                                    folder reopens a long script (bench/ui_typing_web.sh
//                                                    seeds one with seed_workspace)
//   node bench/ui_typing.mjs bare                    the reference: a bare contenteditable of 300
//                                                    short paragraphs, measured the same way
// UI_TYPING_PAUSES=1 pauses 1.9-2.7 s after every 30 keys, so that keys arrive while the core
// saves the script (2 s after the last change) and extracts its entities (0.5 s later).
import { fileURLToPath } from "node:url";
import { dirname, join } from "node:path";

const here = dirname(fileURLToPath(import.meta.url));
const { launchBrowser, serveDirectory } = await import(join(here, "../e2e/lib/browser.mjs"));

const [mode, target] = process.argv.slice(2);
// BENCH_SMOKE=1: a few keys past the warm-up ones, to show the bench still runs.
const KEYS = Number(process.env.UI_TYPING_KEYS || (process.env.BENCH_SMOKE === "1" ? 30 : 400));
const PAUSES = process.env.UI_TYPING_PAUSES === "1";

function generatedScript() {
  // 200 pages at about 15 blocks a page.
  const lines = [];
  const words = "the rain keeps falling on the old city while she waits by the window for news".split(" ");
  const sentence = (n, seed) => Array.from({ length: n }, (_, i) => words[(seed * 7 + i * 3) % words.length]).join(" ");
  for (let scene = 0; lines.length < 3000; scene++) {
    lines.push(["heading", `INT. ROOM ${scene} - DAY`]);
    lines.push(["action", sentence(24, scene)]);
    for (let i = 0; i < 3; i++) {
      lines.push(["character", i % 2 ? "MARY" : "JOHN"]);
      lines.push(["dialogue", sentence(14, scene + i)]);
    }
    lines.push(["action", sentence(10, scene * 3)]);
  }
  return lines;
}

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];

/** Presses the keys one at a time, each after the previous one's DOM change and a frame. */
async function typeKeys(page) {
  const alphabet = "abcdefghijklmnopqrstuvwxyz ";
  let seed = 3;
  for (let i = 0; i < KEYS; i++) {
    if (PAUSES && i > 0 && i % 30 === 0) {
      seed = (seed * 1103515245 + 12345) & 0x7fffffff;
      await new Promise((r) => setTimeout(r, 1900 + (seed % 800)));
    }
    await page.keyboard.press(alphabet[i % alphabet.length]);
    // Wait without polling on animation frames (that would make the browser render ahead of
    // the core's answer and skew what is measured).
    await page.evaluate((n) => new Promise((resolve) => {
      const check = () => (window.__bench.patched.length >= n ? resolve() : setTimeout(check, 2));
      check();
    }), i + 1);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
  }
  return page.evaluate(() => window.__bench);
}

/** The reference page: what the browser's own editing costs at 300 short paragraphs. */
async function measureBare(page) {
  const paragraphs = Array.from({ length: 300 }, (_, i) => `<p>line ${i} of the bare page, typed into</p>`).join("");
  await page.setContent(`<!DOCTYPE html><html><body><div id="bare" contenteditable="true" style="font: 16px monospace; height: 860px; overflow: auto">${paragraphs}</div></body></html>`);
  await page.evaluate(() => {
    const root = document.getElementById("bare");
    window.__bench = { pending: [], patched: [], shown: [], painted: [] };
    root.addEventListener("beforeinput", () => window.__bench.pending.push(performance.now()));
    root.addEventListener("input", () => {
      const b = window.__bench;
      const started = b.pending.splice(0);
      const now = performance.now();
      for (const t of started) {
        b.patched.push(now - t);
        b.shown.push(now - t);
      }
      requestAnimationFrame(() => {
        const painted = performance.now();
        for (const t of started) b.painted.push(painted - t);
      });
    });
    const p = root.children[150];
    root.focus();
    p.scrollIntoView({ block: "center" });
    getSelection().collapse(p.firstChild, 10);
  });
  return typeKeys(page);
}

async function measure(page) {
  if (process.env.UI_TYPING_CSS) await page.addStyleTag({ content: process.env.UI_TYPING_CSS });
  await page.evaluate(() => {
    const root = document.querySelector(".pl-editor");
    window.__bench = { pending: [], patched: [], shown: [], painted: [] };
    root.addEventListener("beforeinput", () => window.__bench.pending.push(performance.now()), true);
    // Bubbles up after the editor's own handler: the typed text is in the DOM now.
    window.addEventListener("beforeinput", () => {
      const b = window.__bench;
      b.shown.push(performance.now() - b.pending[b.pending.length - 1]);
    });
    // Typing drawn ahead of the core: its frame is the one the writer sees.
    root.addEventListener("penlore:typed", () => {
      const b = window.__bench;
      const t = b.pending[b.pending.length - 1];
      if (t === undefined || b.framed === t) return;
      b.framed = t;
      requestAnimationFrame(() => b.painted.push(performance.now() - t));
    });
    root.addEventListener("penlore:patched", () => {
      const b = window.__bench;
      const now = performance.now();
      const started = b.pending.splice(0);
      for (const t of started) b.patched.push(now - t);
      // The frame that paints the patched DOM, for keys whose text was not drawn ahead (asked for
      // only now, so the measurement does not itself make the browser render ahead of the answer).
      const unframed = started.filter((t) => t !== b.framed);
      requestAnimationFrame(() => {
        const painted = performance.now();
        for (const t of unframed) b.painted.push(painted - t);
      });
    });
  });
  // Type in the middle of the document, inside a long action line.
  await page.evaluate(() => {
    const s = document.querySelector(".pl-editor-scroller");
    s.scrollTop = s.scrollHeight / 2;
  });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await page.evaluate(() => {
    // Inside a long action line: a text run of more than 20 characters in view.
    const texts = [...document.querySelectorAll(".pl-editor > .pl-action .pl-run")]
      .map((run) => run.firstChild)
      .filter((node) => node?.nodeType === Node.TEXT_NODE && node.length > 20);
    if (texts.length === 0) throw new Error("no action line of more than 20 characters in view to type into");
    document.querySelector(".pl-editor").focus();
    getSelection().collapse(texts[Math.floor(texts.length / 2)], 10);
  });
  await page.evaluate(() => window.__penloreEditor?.stream.whenIdle() ?? window.harness?.app.editor.stream.whenIdle());
  // Where the time goes: the core's round trip for each request, beside the whole.
  await page.evaluate(() => {
    const editor = window.__penloreEditor ?? window.harness.app.editor;
    const transport = editor.stream.transport;
    const apply = transport.apply.bind(transport);
    window.__bench.roundTrips = [];
    transport.apply = (v, ops) => {
      const t0 = performance.now();
      return apply(v, ops).then((p) => (window.__bench.roundTrips.push(performance.now() - t0), p));
    };
  });
  return typeKeys(page);
}

function report(label, blockCount, domBlocks, result) {
  const patched = result.patched.slice(20).sort((a, b) => a - b); // the first keys warm up
  const shown = result.shown.slice(20).sort((a, b) => a - b);
  const painted = result.painted.slice(20).sort((a, b) => a - b);
  const fmt = (v) => (v === undefined ? "n/a" : v.toFixed(2));
  console.log(`ui_typing ${label}${PAUSES ? " (keys also while the core saves and extracts)" : ""}: ${blockCount} blocks (${domBlocks} in the DOM), ${patched.length} keys`);
  console.log(`  input -> patched DOM: median ${fmt(percentile(patched, 50))} ms, p99 ${fmt(percentile(patched, 99))} ms`);
  console.log(`  input -> text in DOM: median ${fmt(percentile(shown, 50))} ms, p99 ${fmt(percentile(shown, 99))} ms`);
  console.log(`  input -> first frame showing the key: median ${fmt(percentile(painted, 50))} ms, p99 ${fmt(percentile(painted, 99))} ms`);
  if (result.roundTrips) {
    const trips = result.roundTrips.slice(20).sort((a, b) => a - b);
    console.log(`  editor.apply round trip: median ${fmt(percentile(trips, 50))} ms, p99 ${fmt(percentile(trips, 99))} ms, max ${fmt(trips[trips.length - 1])} ms`);
  }
  // The DOM the writer sees changes first (typing drawn ahead of the core's confirmation).
  return { dom: percentile(shown, 99), frame: percentile(painted, 99) };
}

const browser = await launchBrowser();
let server;
try {
  // The reference first, in the same browser and run.
  const bare = report("bare contenteditable", 300, 300, await measureBare(await browser.newPage({ viewport: { width: 1400, height: 900 } })));
  if (mode === "bare") process.exit(0);
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  if (mode === "harness") {
    server = await serveDirectory(target);
    await page.goto(server.url);
    await page.evaluate((lines) => window.startHarness(lines), generatedScript());
  } else if (mode === "web") {
    // How long each answer waited in the page before its handler ran (a busy page, not the core).
    await page.addInitScript(() => {
      window.__messageWaits = [];
      const descriptor = Object.getOwnPropertyDescriptor(WebSocket.prototype, "onmessage");
      Object.defineProperty(WebSocket.prototype, "onmessage", {
        set(fn) {
          descriptor.set.call(this, (event) => {
            window.__messageWaits.push(performance.now() - event.timeStamp);
            return fn(event);
          });
        },
        get() { return descriptor.get.call(this); },
      });
    });
    // The server reopens the long script the user had open last.
    await page.goto(target);
    await page.waitForFunction(() => window.__penloreEditor?.view.blockCount >= 3000 && window.__penloreEditor.stream.settled,
      null, { timeout: 60000 });
  } else {
    throw new Error("usage: ui_typing.mjs harness <dir> | web <url> | bare");
  }
  const blockCount = await page.evaluate(() => (window.__penloreEditor ?? window.harness.app.editor).view.blockCount);
  const domBlocks = await page.$$eval(".pl-editor > .pl-block", (e) => e.length);
  const editor = report(mode, blockCount, domBlocks, await measure(page));
  const waits = await page.evaluate(() => window.__messageWaits?.slice(-300).sort((a, b) => a - b));
  if (waits?.length) console.log(`  answer waiting in the page: median ${waits[Math.floor(waits.length / 2)].toFixed(2)} ms, p99 ${percentile(waits, 99).toFixed(2)} ms`);
  console.log(`  p99 against the bare page: key to text in DOM x${(editor.dom / bare.dom).toFixed(2)} (goal <= 1.5), first frame ${editor.frame.toFixed(1)} ms vs ${bare.frame.toFixed(1)} ms`);
} finally {
  await browser.close();
  await server?.close();
}
