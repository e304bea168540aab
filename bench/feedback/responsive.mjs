// The feedback dialog sending while the anti-spam squarings run, in Chromium against
// penlore-web and penlore-devserver: the longest gap between two animation frames and the
// slowest bridge round trip (app.info, asked every 20 ms) while a send runs, beside the same
// figures over an idle stretch as long, in the same run. Prints medians over the rounds.
//   node bench/feedback/responsive.mjs WEB DEVSERVER ROUNDS
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const { launchBrowser } = await import(join(here, "../../e2e/lib/browser.mjs"));
const { makeHome, startDevServer, startWebServer } = await import(join(here, "../../e2e/lib/web_server.mjs"));
const { openEditor } = await import(join(here, "../../e2e/lib/web_page.mjs"));

const [web, devserver, roundsText] = process.argv.slice(2);
const rounds = Number(roundsText);
const home = makeHome();
let backend = null;
let server = null;
let browser = null;

// Watches frames and bridge round trips in the page until stop() is called there.
const WATCH = () => {
  const state = { worstFrame: 0, worstRoundTrip: 0, stop: false };
  let last = performance.now();
  const frame = (now) => {
    state.worstFrame = Math.max(state.worstFrame, now - last);
    last = now;
    if (!state.stop) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  const ping = async () => {
    while (!state.stop) {
      const start = performance.now();
      await window.__penlore.api.appInfo();
      state.worstRoundTrip = Math.max(state.worstRoundTrip, performance.now() - start);
      await new Promise((r) => setTimeout(r, 20));
    }
  };
  void ping();
  window.__feedbackWatch = state;
};
const STOP = () => {
  window.__feedbackWatch.stop = true;
  return { frame: window.__feedbackWatch.worstFrame, roundTrip: window.__feedbackWatch.worstRoundTrip };
};
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

try {
  backend = await startDevServer(devserver);
  server = await startWebServer(web, home, 20000, backend);
  browser = await launchBrowser();
  const { page } = await openEditor(browser, server.url);
  const busy = [];
  const idle = [];
  const sendMs = [];
  for (let round = 0; round < rounds; round++) {
    await page.getByRole("button", { name: "Feedback", exact: true }).click();
    const dialog = page.getByRole("dialog", { name: "Feedback" });
    await dialog.getByRole("textbox", { name: "Message" }).fill(`Round ${round}: the squarings run meanwhile`);
    await page.evaluate(WATCH);
    const started = Date.now();
    await dialog.getByRole("button", { name: "Send feedback" }).click();
    await dialog.getByText("Thank you!").waitFor({ timeout: 120000 });
    const took = Date.now() - started;
    busy.push(await page.evaluate(STOP));
    sendMs.push(took);
    await page.evaluate(WATCH);
    await page.waitForTimeout(took);  // the idle reference: as long as the send took
    idle.push(await page.evaluate(STOP));
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
  }
  const row = (name, list) =>
    `${name.padEnd(22)}${(median(list.map((v) => v.frame)).toFixed(1) + " ms").padStart(14)}${(median(list.map((v) => v.roundTrip)).toFixed(1) + " ms").padStart(20)}`;
  console.log(`feedback send with ${process.env.PENLORE_DEVSERVER_ANTISPAM_SQUARINGS} squarings: median ${median(sendMs)} ms over ${rounds} round(s)`);
  console.log(`${"".padEnd(22)}${"longest frame".padStart(14)}${"slowest round trip".padStart(20)}`);
  console.log(row("while sending", busy));
  console.log(row("idle, as long", idle));
  const ratio = median(busy.map((v) => v.frame)) / median(idle.map((v) => v.frame));
  console.log(`longest frame while sending vs idle: x${ratio.toFixed(2)} (a frame: 16.7 ms)`);
} finally {
  await browser?.close();
  await server?.stop();
  await backend?.stop();
  home.remove();
}
