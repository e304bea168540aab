// Web mode end to end: a scene typed and the server killed (SIGKILL) 150 ms after the last key,
// well before the autosave's two seconds: at the next start every character is there, in the
// element types it was typed in.
import { test } from "node:test";
import assert from "node:assert/strict";
import { documentBlocks, openEditor, typeScene, whenIdle } from "./lib/web_page.mjs";
import { webSuite } from "./lib/web_suite.mjs";

const web = webSuite();
let server = null; // the current penlore-web, which the suite stops

const typed = [
  ["heading", "INT. SERVER ROOM - NIGHT"],
  ["action", "A fan whirs, then stops."],
  ["character", "MAYA"],
  ["dialogue", "Did it keep everything?"],
];

test("typing survives a SIGKILL 150 ms after the last key", { skip: web.skip }, async () => {
  server = await web.start();
  let { page, errors } = await openEditor(web.browser, server.url);
  await typeScene(page, typed);
  await whenIdle(page);
  const expected = await documentBlocks(page);
  assert.deepEqual(expected.slice(-4), typed);
  await new Promise((r) => setTimeout(r, 150));
  const ended = await server.kill("SIGKILL");
  assert.equal(ended.signal, "SIGKILL");
  assert.deepEqual(errors, []);
  await page.close();

  server = await web.start();
  ({ page, errors } = await openEditor(web.browser, server.url));
  assert.deepEqual(await documentBlocks(page), expected, "every block of the document, as it was typed");
  assert.match(server.output(), /\[Journal\] Recovered unsaved changes of script/);
  assert.deepEqual(errors, []);
  await page.close();
  await server.stop();
  server = null;
});
