// The set-up every web-mode test file shares: the browser, throw-away folders, the penlore-web
// processes (and penlore-devserver when the file needs an account), all torn down with the file.
import { after, before } from "node:test";
import { CHROMIUM, launchBrowser } from "./browser.mjs";
import { endAsSkipped, missingProgram } from "./skip.mjs";
import { makeHome, startDevServer, startWebServer } from "./web_server.mjs";

/**
 * Registers the file's before() and after() hooks and returns what they set up:
 * - `available` is false (and `skip` says why, for a test's options) until penlore-web (and,
 *   with `devserver`, penlore-devserver) is built and chromium is installed; nothing is started
 *   then, except the browser with `browserAlways` (for a file that also has tests needing no
 *   penlore-web; `browserSkip` says when chromium is missing too), and the file ends as
 *   skipped (lib/skip.mjs), never as passed.
 * - `browser`, `home` (the file's folders), `backend` (the running penlore-devserver, with
 *   `devserver`) and `server`, the current penlore-web on `home`: `start(backend)` (re)starts it,
 *   and with `startServer` it is started before the first test.
 * - `startOn(home, backend)` and `startOnNewHome(backend)` start more servers, listed in
 *   `servers` (new folders in `homes`); `defer(cleanup)` adds anything else to tear down.
 * The after() hook also runs when a test failed half-way: deferred cleanups (last first), then
 * every server, the browser, the backend and the folders.
 */
export function webSuite({ devserver = false, startServer = false, browserAlways = false } = {}) {
  const binary = process.env.PENLORE_WEB;
  const devserverBinary = process.env.PENLORE_DEVSERVER;
  const needed = { "penlore-web": binary, chromium: CHROMIUM };
  if (devserver) needed["penlore-devserver"] = devserverBinary;
  const skip = missingProgram(needed);
  const available = !skip;
  if (skip) endAsSkipped(skip);
  const browserSkip = missingProgram({ chromium: CHROMIUM });
  const cleanups = [];
  const suite = {
    available,
    skip,
    browserSkip,
    browser: null,
    home: null,
    backend: null,
    server: null,
    homes: [],
    servers: [],
    async start(backend) {
      await suite.server?.stop();
      suite.server = await startWebServer(binary, suite.home, 20000, backend);
      return suite.server;
    },
    async startOn(home, backend) {
      const server = await startWebServer(binary, home, 20000, backend);
      suite.servers.push(server);
      return server;
    },
    async startOnNewHome(backend) {
      const home = makeHome();
      suite.homes.push(home);
      return { home, server: await suite.startOn(home, backend) };
    },
    defer(cleanup) {
      cleanups.push(cleanup);
    },
  };
  before(async () => {
    if (!available && (!browserAlways || browserSkip)) return;
    suite.browser = await launchBrowser();
    if (!available) return;
    suite.home = makeHome();
    if (devserver) suite.backend = await startDevServer(devserverBinary);
    if (startServer) await suite.start();
  });
  after(async () => {
    for (const cleanup of cleanups.reverse()) await cleanup();
    await suite.server?.stop();
    for (const server of suite.servers) await server.stop();
    await suite.browser?.close();
    await suite.backend?.stop();
    suite.home?.remove();
    for (const home of suite.homes) home.remove();
  });
  return suite;
}
