// The scene sidebar's costs in chromium against a running penlore-web:
// - typing with the sidebar open and with it closed, in alternating blocks of keys in one run,
//   scroll sync on: input event to the patched DOM, medians and p99, and the open/closed ratio;
// - a scene dragged with the pointer above the first: the drop (pointerup) to the frame that
//   shows the moved row first, and to the frame that shows the core's new list.
//   node bench/ui_scene_sidebar.mjs <page url>      (BENCH_SMOKE=1: one short round)
import { fileURLToPath } from "node:url";
import { dirname, join } from "node:path";

const here = dirname(fileURLToPath(import.meta.url));
const { launchBrowser } = await import(join(here, "../e2e/lib/browser.mjs"));

const SMOKE = process.env.BENCH_SMOKE === "1";
const BLOCKS = SMOKE ? 300 : 3000;
const KEY_BLOCKS = SMOKE ? 2 : 8;
const KEYS_PER_BLOCK = SMOKE ? 15 : 60;
const DRAGS = SMOKE ? 2 : 15;
const FRAME_MS = 1000 / 60;
const url = process.argv[2];
if (!url) throw new Error("usage: ui_scene_sidebar.mjs <page url>");

function generatedScript() {
  const lines = [];
  const words = "the rain keeps falling on the old city while she waits by the window for news".split(" ");
  const sentence = (n, seed) => Array.from({ length: n }, (_, i) => words[(seed * 7 + i * 3) % words.length]).join(" ");
  for (let scene = 0; lines.length < BLOCKS; scene++) {
    lines.push(`INT. ROOM ${scene} - DAY`, sentence(24, scene));
    for (let i = 0; i < 3; i++) lines.push(i % 2 ? "MARY" : "JOHN", sentence(14, scene + i));
    lines.push(sentence(10, scene * 3));
  }
  return lines;
}

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
const sorted = (values) => [...values].sort((a, b) => a - b);
const fmt = (v) => (v === undefined ? "n/a" : v.toFixed(2));

/** Calls a method of the core on the page's own socket (the page ignores answers it did not ask for). */
const invoke = (page, method, params) => page.evaluate(({ method, params }) => window.__benchInvoke(method, params), { method, params });

async function typeBlock(page, keys) {
  await page.evaluate(() => { window.__bench.patched = []; });
  for (let i = 0; i < keys; i++) {
    await page.keyboard.press("abcdefghijklmnopqrstuvwxyz "[i % 27]);
    await page.evaluate((n) => new Promise((resolve) => {
      const check = () => (window.__bench.patched.length >= n ? resolve() : setTimeout(check, 2));
      check();
    }), i + 1);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
  }
  return page.evaluate(() => window.__bench.patched.slice(3)); // the first keys of a block warm up
}

async function placeCaret(page) {
  await page.evaluate(() => {
    const blocks = [...document.querySelectorAll(".pl-editor > .pl-action")].filter((b) => b.textContent.length > 20);
    const block = blocks[Math.floor(blocks.length / 2)];
    document.querySelector(".pl-editor").focus();
    getSelection().collapse(block.querySelector(".pl-run").firstChild, 10);
  });
  await page.evaluate(() => window.__penloreEditor.whenIdle());
}

const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.addInitScript(() => {
    // The page's socket, so the bench can switch the sidebar as the layout menu would.
    const Native = window.WebSocket;
    let next = 1e9;
    window.WebSocket = class extends Native {
      constructor(...args) {
        super(...args);
        window.__benchSocket = this;
      }
    };
    window.__benchInvoke = (method, params) => new Promise((resolve, reject) => {
      const id = next++;
      const socket = window.__benchSocket;
      const onMessage = (event) => {
        const message = JSON.parse(event.data);
        if (message.id !== id) return;
        socket.removeEventListener("message", onMessage);
        if (message.error) reject(new Error(JSON.stringify(message.error)));
        else resolve(message.result);
      };
      socket.addEventListener("message", onMessage);
      socket.send(JSON.stringify({ id, method, params }));
    });
  });
  await page.goto(url);
  await page.waitForFunction(() => document.querySelectorAll(".pl-editor > .pl-block").length > 0 && window.__penloreEditor?.stream.settled, null, { timeout: 30000 });
  // The generated script replaces the sample through the Fountain import (one edit).
  const lines = generatedScript();
  const fountain = lines.join("\n\n").replace(/\n\n(JOHN|MARY)\n\n/g, "\n\n$1\n") + "\n";
  await invoke(page, "script.importFile", { mode: "fountain", fileName: "bench.fountain", bytes: Buffer.from(fountain, "utf8").toString("base64") });
  await page.waitForFunction((n) => window.__penloreEditor.view.blockCount >= n, lines.length - 5, { timeout: 60000 });
  await invoke(page, "ui.setScrollSyncEnabled", { value: true });
  await invoke(page, "ui.setShowSceneSidebar", { value: true });
  const list = page.getByRole("grid", { name: "Scene list" });
  const expected = lines.filter((l) => l.startsWith("INT. ")).length;
  // The scenes are extracted after the script's save (2 s after the last change).
  await page.waitForFunction((n) => document.querySelector(".pl-scenes-footer")?.textContent === `${n.toLocaleString("en")} scenes`, expected, { timeout: 120000 })
    .catch(async (error) => {
      console.log(`ui_scene_sidebar: the sidebar shows "${await page.locator(".pl-scenes-footer").textContent().catch(() => "")}" for ${expected} scenes`);
      throw error;
    });
  const scenes = await page.evaluate(() => window.__benchInvoke("app.stores", {}).then((s) => s.SceneSidebarStore?.sceneCount));
  console.log(`ui_scene_sidebar: ${await page.evaluate(() => window.__penloreEditor.view.blockCount)} blocks, ${scenes} scenes${SMOKE ? " (smoke round)" : ""}`);

  await page.evaluate(() => {
    window.__bench = { pending: [], patched: [] };
    const root = document.querySelector(".pl-editor");
    root.addEventListener("beforeinput", () => window.__bench.pending.push(performance.now()), true);
    root.addEventListener("penlore:patched", () => {
      const now = performance.now();
      for (const t of window.__bench.pending.splice(0)) window.__bench.patched.push(now - t);
    });
  });

  // Typing, closed and open in turn.
  const samples = { open: [], closed: [] };
  for (let round = 0; round < KEY_BLOCKS; round++) {
    const open = round % 2 === 1;
    await invoke(page, "ui.setShowSceneSidebar", { value: open });
    if (open) await list.getByRole("row").first().waitFor();
    else await list.waitFor({ state: "detached" });
    await placeCaret(page);
    samples[open ? "open" : "closed"].push(...await typeBlock(page, KEYS_PER_BLOCK));
  }
  const open = sorted(samples.open);
  const closed = sorted(samples.closed);
  if (!open.length || !closed.length) throw new Error("no keys measured");
  console.log(`  typing, sidebar closed: input -> patched DOM median ${fmt(percentile(closed, 50))} ms, p99 ${fmt(percentile(closed, 99))} ms (${closed.length} keys)`);
  console.log(`  typing, sidebar open:   input -> patched DOM median ${fmt(percentile(open, 50))} ms, p99 ${fmt(percentile(open, 99))} ms (${open.length} keys)`);
  console.log(`  open / closed: median x${(percentile(open, 50) / percentile(closed, 50)).toFixed(2)}, p99 x${(percentile(open, 99) / percentile(closed, 99)).toFixed(2)}`);

  // Dragging the third scene above the first, with the pointer.
  await invoke(page, "ui.setShowSceneSidebar", { value: true });
  await list.getByRole("row").first().waitFor();
  const moved = [];
  const inDom = [];
  const settled = [];
  for (let i = 0; i < DRAGS; i++) {
    const third = page.locator(".pl-scene-row").nth(2);
    const name = await third.getAttribute("aria-label");
    const location = name.slice(name.indexOf(":") + 2);
    await page.evaluate((location) => new Promise((ready) => {
      const listEl = document.querySelector(".pl-scene-list");
      const first = () => listEl.querySelector(".pl-scene-row .pl-scene-location")?.textContent === location;
      window.__drop = { up: 0, shown: 0, dom: 0 };
      const onUp = () => { window.__drop.up = performance.now(); };
      window.addEventListener("pointerup", onUp, { capture: true, once: true });
      // The frame that shows the row first, and the frame after the core's list replaced the moved one.
      const observer = new MutationObserver(() => {
        if (!window.__drop.up || !first()) return;
        observer.disconnect();
        window.__drop.dom = performance.now() - window.__drop.up;
        requestAnimationFrame(() => { window.__drop.shown = performance.now() - window.__drop.up; });
      });
      observer.observe(listEl, { childList: true, subtree: true, attributes: true, attributeFilter: ["aria-label"] });
      ready();
    }), location);
    const handle = await third.locator(".pl-scene-handle").boundingBox();
    const target = await page.locator(".pl-scene-row").first().boundingBox();
    await third.hover();
    await page.mouse.move(handle.x + handle.width / 2, handle.y + handle.height / 2);
    await page.mouse.down();
    await page.mouse.move(handle.x + handle.width / 2, target.y + target.height / 2, { steps: 6 });
    await page.waitForFunction(() => document.querySelector(".pl-scene-row[data-drop-target]"), null, { timeout: 10000 });
    await page.mouse.up();
    await page.waitForFunction(() => window.__drop.shown > 0, null, { timeout: 10000 });
    // The core's list: the moved scene numbered 1 in the first row.
    await page.waitForFunction((location) => {
      const row = document.querySelector(".pl-scene-row");
      return row?.getAttribute("aria-label") === `Scene 1: ${location}`;
    }, location, { timeout: 20000 });
    const answered = await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r(performance.now() - window.__drop.up))));
    moved.push(await page.evaluate(() => window.__drop.shown));
    inDom.push(await page.evaluate(() => window.__drop.dom));
    settled.push(answered);
    await page.evaluate(() => window.__penloreEditor.whenIdle());
  }
  const shown = sorted(moved);
  const done = sorted(settled);
  const withinFrame = moved.filter((t) => t <= FRAME_MS).length;
  console.log(`  drop -> moved row in the DOM: median ${fmt(percentile(sorted(inDom), 50))} ms`);
  console.log(`  drop -> frame showing the moved row: median ${fmt(percentile(shown, 50))} ms, max ${fmt(shown[shown.length - 1])} ms; ${withinFrame}/${moved.length} within one frame`);
  console.log(`  drop -> frame showing the core's renumbered list: median ${fmt(percentile(done, 50))} ms, p90 ${fmt(percentile(done, 90))} ms`);
  console.log(`  drop to painted against one frame (${FRAME_MS.toFixed(1)} ms): median x${(percentile(shown, 50) / FRAME_MS).toFixed(2)}`);
} finally {
  await browser.close();
}
