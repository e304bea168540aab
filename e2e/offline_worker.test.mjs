// The offline worker (resources/web/sw.js) in Chromium: what it keeps and what it never keeps
// (an address with the run's token), the cache named after the build, serving the workspace
// when penlore-web is gone, and an upgrade: a page from a newer build makes the old worker drop
// its files at once, and the new worker's cache replaces the old one.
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

test("an upgrade: the page of the new build is served with the new code at once, and the old cache goes", { skip: web.browserSkip }, async () => {
  // A server whose build can be changed under the browser: the real worker, a page naming its
  // build, and a code file that says which build it came from.
  const served = { build: "build-a", code: "a" };
  const server = createServer((req, res) => {
    const path = new URL(req.url, "http://x").pathname;
    if (path === "/") {
      res.writeHead(200, { "content-type": "text/html", "X-Penlore-Build": served.build });
      res.end('<!DOCTYPE html><title>Penlore</title><script src="/app.js"></script><script>navigator.serviceWorker.register("/sw.js")</script>');
    } else if (path === "/app.js") {
      res.writeHead(200, { "content-type": "text/javascript" }).end(`window.__code = ${JSON.stringify(served.code)};`);
    } else if (path === "/sw.js") {
      res.writeHead(200, { "content-type": "text/javascript", "cache-control": "no-cache" });
      res.end(WORKER.replaceAll("__PENLORE_BUILD_ID__", served.build));
    } else if (FONTS.includes(path)) {
      res.writeHead(200, { "content-type": "font/ttf" }).end(readFileSync(join(FONT_DIR, path.slice("/fonts/".length))));
    } else {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  web.defer(() => new Promise((resolve) => server.close(resolve)));
  const origin = `http://127.0.0.1:${server.address().port}/`;
  const context = await web.browser.newContext();
  web.defer(() => context.close());
  const page = await context.newPage();
  const code = () => page.evaluate(() => window.__code);

  await page.goto(origin);
  await controlled(page);
  await page.reload(); // now through the worker, which keeps the code file
  assert.equal(await code(), "a");
  served.code = "a, changed on the server"; // the same build: the kept file is served
  await page.reload();
  assert.equal(await code(), "a");
  assert.deepEqual(Object.keys(await cachedAddresses(page)), ["penlore-build-a"]);

  // Upgrade. The old worker still answers this load, but the page names the new build.
  Object.assign(served, { build: "build-b", code: "b" });
  await page.reload();
  assert.equal(await code(), "b", "the first load after the upgrade runs the new code");
  const deadline = Date.now() + 15000;
  let names = [];
  while (Date.now() < deadline) {
    names = Object.keys(await cachedAddresses(page));
    if (names.length === 1 && names[0] === "penlore-build-b") break;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.deepEqual(names, ["penlore-build-b"]);
  await page.reload();
  assert.equal(await code(), "b");
});
