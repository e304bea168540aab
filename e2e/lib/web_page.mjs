// Pieces of the web-mode tests that drive the editor page of a running penlore-web.

/**
 * Opens the page (`pageOptions` such as colorScheme go to newPage) and waits until the editor
 * shows the loaded script; resolves to { page, errors }, the page's uncaught errors.
 * `beforeLoad(page)` runs on the new page before it loads (to listen to its socket).
 */
export async function openEditor(browser, url, pageOptions = {}, beforeLoad = () => {}) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 }, ...pageOptions });
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  beforeLoad(page);
  await page.goto(url);
  // The editor in the workspace's layout: the page shows it before the workspace has its stores.
  await page.waitForFunction(() => window.__penloreEditor && document.querySelectorAll(".pl-editor-slot .pl-editor > .pl-block").length > 0 &&
    document.querySelector(".pl-placeholder")?.hidden, null, { timeout: 20000 });
  return { page, errors };
}

/**
 * Types a scene at the end of the script with the keyboard flow: a new block made a scene
 * heading (Alt+1), then action, a character (Tab) and dialogue, each after Enter. `scene` holds
 * [element type, text] for the four blocks; only the texts are typed.
 */
export async function typeScene(page, scene) {
  await page.keyboard.press("Control+End");
  await page.keyboard.press("Enter");
  await page.keyboard.press("Alt+1");
  await page.keyboard.type(scene[0][1]);
  await page.keyboard.press("Enter");
  await page.keyboard.type(scene[1][1]);
  await page.keyboard.press("Enter");
  await page.keyboard.press("Tab");
  await page.keyboard.type(scene[2][1]);
  await page.keyboard.press("Enter");
  await page.keyboard.type(scene[3][1]);
}

/** Resolves once the core has answered every operation the page sent. */
export const whenIdle = (page) => page.evaluate(() => window.__penloreEditor.whenIdle());

/** The whole document as the core holds it, as [element type, text] (the page keeps only the blocks near the view). */
export const documentBlocks = (page) =>
  page.evaluate(async () => {
    const snapshot = await window.__penloreEditor.stream.transport.snapshot();
    const text = (block) => (block.children ?? []).map((r) => (r.type === "linebreak" ? "\n" : r.text ?? "")).join("");
    return snapshot.blocks.map(({ block }) => [block.scriptType ?? block.type, text(block)]);
  });
