// The offline worker (resources/web/sw.js) in Chromium. Against penlore-web: what it keeps and
// what it never keeps (an address with the run's token), the cache named after the build, and
// serving the workspace when penlore-web is gone. Against a scripted server that can answer, hang
// or refuse each address: installing (the fonts and code files kept, stale pages and older caches
// gone, open pages taken over at once), each kind of request's strategy, the navigation time
// limit and the offline page, and an upgrade: a page from a newer build makes the old worker
// drop its files at once, and the new worker's cache replaces the old one.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { FONT_DIR } from "./lib/browser.mjs";
import { webSuite } from "./lib/web_suite.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const WORKER = readFileSync(join(here, "../resources/web/sw.js"), "utf8");
const FONTS = ["Regular", "Bold", "Italic", "BoldItalic"].map((face) => `/fonts/JetBrainsMono-${face}.ttf`);

// The upgrade test needs no penlore-web, only the browser.
const web = webSuite({ browserAlways: true });

/** Every cache the page's origin holds: its name and the addresses (path and query) it keeps. */
const cachedAddresses = (page) =>
  page.evaluate(async () => {
    const out = {};
    for (const name of await caches.keys()) {
      out[name] = (await (await caches.open(name)).keys()).map((r) => new URL(r.url).pathname + new URL(r.url).search).sort();
    }
    return out;
  });

const controlled = (page) => page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 15000 });

test("penlore-web: the worker keeps the workspace under the build's name, never an address with the token", { skip: web.skip }, async () => {
  const { server } = await web.startOnNewHome();
  const context = await web.browser.newContext();
  web.defer(() => context.close());
  const page = await context.newPage();
  const build = (await page.goto(server.url)).headers()["x-penlore-build"];
  assert.match(build ?? "", /^\d+\.\d+\.\d+-[0-9a-f]{16}$/);
  await controlled(page);
  assert.equal(new URL(page.url()).search, "", "the token left the address bar");

  // Through the worker: the page again (by cookie), its code, a request and a page with the token.
  await page.reload();
  await page.waitForFunction(() => document.querySelectorAll(".pl-editor > .pl-block").length > 0, null, { timeout: 20000 });
  const withToken = server.url;
  assert.equal(await page.evaluate((url) => fetch(url).then((r) => r.status), withToken), 200);
  await page.goto(withToken);
  await page.waitForFunction(() => document.querySelectorAll(".pl-editor > .pl-block").length > 0, null, { timeout: 20000 });

  const caches = await cachedAddresses(page);
  assert.deepEqual(Object.keys(caches), [`penlore-${build}`]);
  const kept = caches[`penlore-${build}`];
  assert.deepEqual(kept.filter((address) => address.includes("token")), []);
  for (const address of ["/", "/app.js", "/app.css", ...FONTS]) assert.ok(kept.includes(address), `${address} is kept: ${kept}`);
  // Every code file of the build, the chunks the page has not loaded yet too; and the page kept
  // without the open script's first screen.
  const codeFiles = await page.evaluate(async () => JSON.parse((await (await fetch("/sw.js")).text()).match(/const CODE_FILES = (\[[^\]]*\])/)[1]));
  assert.ok(codeFiles.some((file) => file.startsWith("/assets/")), `the build has chunks: ${codeFiles}`);
  for (const address of codeFiles) assert.ok(kept.includes(address), `${address} is kept`);
  const keptPage = await page.evaluate(async () => (await (await caches.open((await caches.keys())[0])).match("/")).text());
  assert.ok(keptPage.includes('id="pl-root"') && !keptPage.includes("pl-first-screen"), "the kept page holds no script's text");

  // penlore-web gone: the workspace still opens from the cache (also from the token address),
  // and says at once that Penlore has stopped.
  await server.stop();
  for (const address of [new URL("/", server.url).href, withToken]) {
    await page.goto(address);
    await page.waitForFunction(() => document.querySelector(".pl-connection-notice")?.dataset.state === "stopped", null, { timeout: 10000 });
    assert.equal(await page.title(), "Penlore");
  }
});

/**
 * A server for the real worker that the test scripts: `files` maps a path to { body, type,
 * status, headers } (a page registers the worker); `served` counts the requests of each path;
 * `mode(path)` says how a path is met: "answer", "hang" (never answered) or "refuse" (the
 * connection dropped). The worker is served for `build` with `codeFiles` as its code list.
 */
async function scriptedServer({ build = "build-a", codeFiles = [] } = {}) {
  const state = { build, codeFiles, files: new Map(), served: new Map(), modes: new Map(), hung: [] };
  const page = (marker) => ({
    type: "text/html",
    body: `<!DOCTYPE html><title>${marker}</title><h1>${marker}</h1><script>navigator.serviceWorker.register("/sw.js")</script>`,
  });
  state.page = page;
  state.files.set("/", page("Home"));
  for (const font of FONTS) state.files.set(font, { type: "font/ttf", body: readFileSync(join(FONT_DIR, font.slice("/fonts/".length))) });
  const server = createServer((req, res) => {
    const path = new URL(req.url, "http://x").pathname;
    state.served.set(path, (state.served.get(path) ?? 0) + 1);
    const mode = state.modes.get(path) ?? state.modes.get("*") ?? "answer";
    if (mode === "refuse") return req.socket.destroy();
    if (mode === "hang") return void state.hung.push(res);
    if (path === "/sw.js") {
      res.writeHead(200, { "content-type": "text/javascript", "cache-control": "no-cache" });
      return res.end(WORKER.replaceAll("__PENLORE_BUILD_ID__", state.build)
        .replace("/*__PENLORE_CODE_FILES__*/", state.codeFiles.map((f) => JSON.stringify(f)).join(", ")));
    }
    const file = state.files.get(path);
    if (!file) return res.writeHead(404).end();
    const headers = { "content-type": file.type, ...(file.type === "text/html" ? { "X-Penlore-Build": state.build } : {}), ...file.headers };
    res.writeHead(file.status ?? 200, headers).end(file.body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  web.defer(() => new Promise((resolve) => {
    for (const res of state.hung) res.destroy();
    server.closeAllConnections();
    server.close(resolve);
  }));
  state.origin = `http://127.0.0.1:${server.address().port}`;
  state.mode = (path, mode) => state.modes.set(path, mode);
  state.count = (path) => state.served.get(path) ?? 0;
  return state;
}

/** A page of a new browser context at the server's `path`, once the worker controls it. */
async function controlledPage(server, path = "/") {
  const context = await web.browser.newContext();
  web.defer(() => context.close());
  const page = await context.newPage();
  await page.goto(server.origin + path);
  await controlled(page);
  return page;
}

/** What the page's fetch of `path` gives: the status and text, or "failed" when the request fails. */
const fetched = (page, path) =>
  page.evaluate((p) => fetch(p).then(async (r) => ({ status: r.status, text: await r.text() }), () => "failed"), path);

test("install and activate: the fonts and code files kept at once, stale pages and other caches gone, the open page taken over", { skip: web.browserSkip }, async () => {
  const server = await scriptedServer({ codeFiles: ["/app.js", "/assets/chunk-1.js"] });
  server.files.set("/app.js", { type: "text/javascript", body: "window.__app = 1;" });
  server.files.set("/assets/chunk-1.js", { type: "text/javascript", body: "export const chunk = 1;" });
  server.files.set("/blank", { type: "text/html", body: "<!DOCTYPE html><title>Blank</title>" });
  const context = await web.browser.newContext();
  web.defer(() => context.close());
  const page = await context.newPage();
  // What an older worker left: a cache of another name, and in this build's cache pages that
  // name code files no longer served.
  await page.goto(`${server.origin}/blank`);
  await page.evaluate(async () => {
    await (await caches.open("penlore-old-build")).put("/app.js", new Response("old code"));
    const kept = await caches.open("penlore-build-a");
    await kept.put("/", new Response("old page"));
    await kept.put("/script.html", new Response("old page"));
    await kept.put("/notes.txt", new Response("kept"));
  });

  // The page that registers the worker is controlled without a reload.
  await page.goto(server.origin);
  await controlled(page);
  assert.deepEqual(await cachedAddresses(page), {
    "penlore-build-a": [...FONTS, "/app.js", "/assets/chunk-1.js", "/notes.txt"].sort(),
  });
  // Installing fetched each once; asking again is answered from the cache.
  for (const path of [...FONTS, "/app.js"]) {
    assert.equal((await fetched(page, path)).status, 200);
    assert.equal(server.count(path), 1, `${path} came from the network once`);
  }
});

test("a worker whose fonts cannot be fetched is not installed, and the one in charge stays", { skip: web.browserSkip }, async () => {
  const server = await scriptedServer();
  const page = await controlledPage(server);
  server.build = "build-b";
  server.mode(FONTS[2], "refuse");
  const outcome = await page.evaluate(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    try {
      await registration.update();
    } catch (error) {
      return `update failed: ${error.name}`;
    }
    // The new worker gives up during its installation.
    const installing = registration.installing;
    if (installing) await new Promise((resolve) => installing.addEventListener("statechange", () => installing.state === "redundant" && resolve()));
    return "redundant";
  });
  assert.ok(["redundant", "update failed: TypeError"].includes(outcome), outcome);
  assert.deepEqual(Object.keys(await cachedAddresses(page)), ["penlore-build-a"]);
  server.mode(FONTS[2], "answer");
  server.build = "build-a";
  await page.reload();
  assert.equal(await page.title(), "Home");
});

test("fetch strategies: fonts and code from the cache first, other requests from the network first, backend calls never from the cache", { skip: web.browserSkip }, async () => {
  const server = await scriptedServer();
  server.files.set("/assets/late.js", { type: "text/javascript", body: "late" });
  server.files.set("/data.json", { type: "application/json", body: '{"n":1}' });
  server.files.set("/api/status", { type: "application/json", body: '{"ok":true}' });
  server.files.set("/rest/v1/rpc/get_changes_since", { type: "application/json", body: "[]" });
  const page = await controlledPage(server);

  // A code file not listed: fetched once, then kept; a missing one is not kept.
  assert.equal((await fetched(page, "/assets/late.js")).text, "late");
  assert.equal((await fetched(page, "/assets/late.js")).text, "late");
  assert.equal(server.count("/assets/late.js"), 1);
  assert.equal((await fetched(page, "/assets/missing.js")).status, 404);
  assert.equal((await fetched(page, "/assets/missing.js")).status, 404);
  assert.equal(server.count("/assets/missing.js"), 2);

  // Anything else: the network each time while it answers, the kept copy once it does not.
  server.files.set("/data.json", { type: "application/json", body: '{"n":2}' });
  assert.equal((await fetched(page, "/data.json")).text, '{"n":2}');
  assert.equal((await fetched(page, "/data.json")).text, '{"n":2}');
  assert.equal(server.count("/data.json"), 2);
  assert.equal((await fetched(page, "/api/status")).status, 200);

  server.mode("*", "refuse");
  assert.equal((await fetched(page, "/data.json")).text, '{"n":2}');
  assert.equal((await fetched(page, "/assets/late.js")).text, "late");
  assert.equal((await fetched(page, FONTS[0])).status, 200);
  // Backend calls go to the network alone: gone with it, though they were answered before.
  assert.equal(await fetched(page, "/api/status"), "failed");
  assert.equal(await page.evaluate(() => fetch("/data.json", { method: "POST", body: "{}" }).then(() => "answered", () => "failed")), "failed");
  const kept = (await cachedAddresses(page))["penlore-build-a"];
  assert.deepEqual(kept.filter((address) => address.startsWith("/api/") || address.includes("missing")), []);
});

test("navigation: network first; with the server gone or too slow, the kept page, else the offline page", { skip: web.browserSkip }, async () => {
  const server = await scriptedServer();
  server.files.set("/script", server.page("Script"));
  const page = await controlledPage(server);
  await page.goto(`${server.origin}/script`); // kept as it is visited through the worker
  server.files.set("/script", server.page("Script, newer"));
  await page.goto(`${server.origin}/script`);
  assert.equal(await page.title(), "Script, newer", "a page that answers comes from the network");

  const offlinePage = async () => {
    await page.getByRole("heading", { name: "Offline", exact: true }).waitFor();
    assert.equal(await page.getByText("Please check your internet connection and reload.", { exact: true }).count(), 1);
  };
  // Refused: at once, the kept page, or the offline page for a page never visited.
  server.mode("*", "refuse");
  await page.goto(`${server.origin}/script`);
  assert.equal(await page.title(), "Script, newer");
  await page.goto(`${server.origin}/never-visited`);
  await offlinePage();

  // Hanging: the time limit gives the same answers; without it the page would never come.
  server.mode("*", "hang");
  for (const [path, check] of [["/script", async () => assert.equal(await page.title(), "Script, newer")], ["/other", offlinePage]]) {
    const started = Date.now();
    await page.goto(server.origin + path, { timeout: 15000 });
    await check();
    const took = Date.now() - started;
    assert.ok(took >= 1900 && took < 6000, `${path} answered after the 2000 ms limit, not before nor long after (${took} ms)`);
  }
});

test("an upgrade: the page of the new build is served with the new code at once, and the old cache goes", { skip: web.browserSkip }, async () => {
  const server = await scriptedServer();
  server.files.set("/", { type: "text/html", body: '<!DOCTYPE html><title>Penlore</title><script src="/app.js"></script><script>navigator.serviceWorker.register("/sw.js")</script>' });
  const code = (text) => server.files.set("/app.js", { type: "text/javascript", body: `window.__code = ${JSON.stringify(text)};` });
  code("a");
  const page = await controlledPage(server);
  const running = () => page.evaluate(() => window.__code);

  await page.reload(); // now through the worker, which keeps the code file
  assert.equal(await running(), "a");
  code("a, changed on the server"); // the same build: the kept file is served
  await page.reload();
  assert.equal(await running(), "a");
  assert.deepEqual(Object.keys(await cachedAddresses(page)), ["penlore-build-a"]);

  // Upgrade. The old worker still answers this load, but the page names the new build.
  server.build = "build-b";
  code("b");
  await page.reload();
  assert.equal(await running(), "b", "the first load after the upgrade runs the new code");
  const deadline = Date.now() + 15000;
  let names = [];
  while (Date.now() < deadline) {
    names = Object.keys(await cachedAddresses(page));
    if (names.length === 1 && names[0] === "penlore-build-b") break;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.deepEqual(names, ["penlore-build-b"]);
  await page.reload();
  assert.equal(await running(), "b");
});
