// Web mode's connection: when penlore-web goes away the page says so at once and takes no more
// input; a socket that drops while the server runs comes back by itself and the page shows the
// core's document again; two servers on one host each keep their own token cookie.
import { test } from "node:test";
import assert from "node:assert/strict";
import { editorMismatch, openEditor } from "./lib/editor_state.mjs";
import { webSuite } from "./lib/web_suite.mjs";

const web = webSuite();
const { skip } = web;

/** A penlore-web of its own, on new folders. */
const start = async () => (await web.startOnNewHome()).server;

const editorText = (page) => page.$eval(".pl-editor", (el) => el.textContent);
const notice = (page) =>
  page.evaluate(() => {
    const el = document.querySelector(".pl-connection-notice");
    if (!el || el.style.display === "none") return null;
    const visible = (e) => e && !e.hidden && e.textContent;
    return {
      state: el.dataset.state,
      title: el.querySelector("h2")?.textContent,
      description: visible(el.querySelector("p")) || null,
      button: visible(el.querySelector("button")) || null,
    };
  });

const stoppedNotice = {
  state: "stopped",
  title: "Penlore has stopped",
  description: "The connection to Penlore was lost. Start Penlore again, then reload this page. Nothing you type now can be kept.",
  button: "Reload",
};

for (const [how, end] of [
  ["is killed", (server) => server.kill("SIGKILL")],
  ["is stopped", (server) => server.stop()],
]) {
  test(`when penlore-web ${how} while the writer types, the page says Penlore has stopped and takes no input`, { skip }, async () => {
    const server = await start();
    const context = await web.browser.newContext({ viewport: { width: 1400, height: 900 } });
    const { page, errors } = await openEditor(context, server.url);
    if (process.env.DEBUG_CONSOLE) page.on("console", (m) => console.log("console:", m.text()));
    await page.keyboard.press("Control+End");
    await page.keyboard.press("Enter");
    // Keys keep coming while the server goes away.
    const typing = page.keyboard.type("The lights go out one by one.", { delay: 15 });
    await new Promise((r) => setTimeout(r, 150));
    await end(server);
    await typing;
    await page.waitForFunction(() => document.querySelector(".pl-connection-notice")?.dataset.state === "stopped", null, { timeout: 5000 });
    assert.deepEqual(await notice(page), stoppedNotice);

    // Nothing typed now reaches the editor, and nothing can make it editable.
    const shown = await editorText(page);
    await page.click(".pl-editor", { force: true }).catch(() => undefined);
    await page.keyboard.type("lost words");
    await page.keyboard.press("Enter");
    assert.equal(await editorText(page), shown);
    assert.deepEqual(await page.$$eval("[contenteditable]", (els) => els.map((el) => el.getAttribute("contenteditable"))).then((v) => [...new Set(v)]), ["false"]);
    assert.equal(await page.$eval(".pl-editor", (el) => el.closest("[inert]") !== null), true);
    // A call made now settles at once, refused.
    const call = await page.evaluate(() => window.__penlore.api.appInfo().then(() => "answered", (e) => `${e.code}: ${e.message}`));
    assert.equal(call, "stopped: Penlore has stopped");
    assert.deepEqual(errors, []);
    await context.close();
  });
}

test("a socket dropped while penlore-web runs comes back by itself and the page agrees with the core", { skip }, async () => {
  const server = await start();
  const context = await web.browser.newContext({ viewport: { width: 1400, height: 900 } });
  const { page, errors } = await openEditor(context, server.url);
  await page.keyboard.press("Control+End");
  await page.keyboard.press("Enter");
  const typing = page.keyboard.type("Static on every channel.", { delay: 10 });
  await new Promise((r) => setTimeout(r, 80));
  // The socket goes (as when the network stack drops it), with a call waiting for its answer.
  const refused = await page.evaluate(() => {
    const bridge = window.__penlore.api.bridge;
    const waiting = bridge.call("app.info").then(() => "answered", (e) => e.code);
    bridge.socket.close(4000);
    return waiting;
  });
  assert.equal(refused, "reconnecting");
  await typing;
  await page.waitForFunction(() => document.querySelector(".pl-connection-notice")?.dataset.state === "connected", null, { timeout: 5000 });
  assert.equal(await notice(page), null);
  assert.equal(await page.$eval(".pl-editor", (el) => el.getAttribute("contenteditable")), "true");

  // Typing goes on where the caret is, and the page shows exactly the core's document.
  await page.keyboard.type(" Then a voice.");
  assert.deepEqual(await editorMismatch(page), []);
  assert.match(await editorText(page), /Then a voice\.$/);
  assert.deepEqual(errors, []);
  await context.close();
});

test("two penlore-web on one host: neither takes the other's cookie, and each keeps its own", { skip }, async () => {
  const first = await start();
  const second = await start();
  const context = await web.browser.newContext();
  const page = await context.newPage();
  const bare = (server) => new URL("/", server.url).href;
  assert.equal((await page.goto(first.url)).status(), 200);
  // The second server, visited with only the first one's cookie, refuses.
  assert.equal((await page.goto(bare(second))).status(), 403);
  assert.equal((await page.goto(second.url)).status(), 200);
  // The first one's cookie was not replaced by the second's: a reload without the token works.
  assert.equal((await page.goto(bare(first))).status(), 200);
  const names = (await context.cookies()).map((c) => c.name).sort();
  assert.deepEqual(names, [`penlore_token_${new URL(first.url).port}`, `penlore_token_${new URL(second.url).port}`].sort());
  await context.close();
});
