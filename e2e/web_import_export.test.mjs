// Web mode: the script toolbar's "More options" menu on the sample script. A file of the wrong
// type for the chosen import is refused by its name (in any case) without asking; a right one is
// confirmed, replaces the script in the editor and in its stored record and is toasted; a file
// that is not text, or too large, is refused with its reason and the script kept. The exports
// arrive as the browser's downloads, named after the script, byte for byte what penlore-cli
// writes for the same document and title page (the PDF compared by its text, as it carries its
// creation date); each is served once, and nothing is written in the server's own folders.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { auditPage } from "./lib/axe.mjs";
import { documentBlocks, whenIdle } from "./lib/web_page.mjs";
import { webSuite } from "./lib/web_suite.mjs";
import { until } from "./lib/waiting.mjs";

const web = webSuite();
const TITLE = "Untitled Screenplay";
const CLI = process.env.PENLORE_CLI || join(dirname(process.env.PENLORE_WEB ?? "."), "../../cli/penlore-cli");

const FDX = `<?xml version="1.0" encoding="UTF-8"?>
<FinalDraft DocumentType="Script" Template="Normal" Version="1">
  <Content>
    <Paragraph Type="Scene Heading"><Text>INT. LIGHTHOUSE - NIGHT</Text></Paragraph>
    <Paragraph Type="Action"><Text>The lamp turns.</Text></Paragraph>
  </Content>
</FinalDraft>`;
const FOUNTAIN = "EXT. DOCK - DAY\n\nGulls wheel over the boats.\n\nMARA\n(quietly)\nThey always come back.\n";
// The first bytes of a PNG image: what a picture renamed to .fountain holds.
const PNG = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d, 0x49, 0x48, 0x44, 0x52, 0, 0, 1, 0]);

async function chooseItem(page, item) {
  await page.getByRole("button", { name: "More options" }).click();
  await page.getByRole("menuitem", { name: item, exact: true }).click();
}

/** Chooses an import item and picks a file of that name and content in the file chooser. */
async function pickForImport(page, item, name, content) {
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), chooseItem(page, item)]);
  await chooser.setFiles({ name, mimeType: "application/octet-stream", buffer: Buffer.isBuffer(content) ? content : Buffer.from(content) });
}

/** Chooses an export item; resolves to the browser's download of it. */
async function exportDownload(page, item) {
  const [download] = await Promise.all([page.waitForEvent("download"), chooseItem(page, item)]);
  return download;
}

const toast = (page, text) => page.locator(".pl-toast-title", { hasText: text });

/** The open script's stored record and its scenes, read from the server's database. */
function stored(dataDir) {
  const file = join(dataDir, "vozozavez.db");
  const query = (sql) => {
    const out = execFileSync("sqlite3", ["-json", `file:${file}?mode=ro`, sql], { encoding: "utf8" });
    return (out.trim() ? JSON.parse(out) : []).map((row) => JSON.parse(row.doc));
  };
  const script = query("SELECT doc FROM scripts WHERE deleted = 0").find((s) => s.title === TITLE);
  const scenes = script ? query("SELECT doc FROM scenes WHERE deleted = 0").filter((s) => s.scriptId === script.id) : [];
  return { script, scenes };
}

/**
 * Carries the page's bridge through Playwright, so that the replies can be read and a PDF's
 * last progress event held back (the status then stays on screen for its audit) until released.
 */
async function watchBridge(page) {
  const watch = { replies: [], holdFinish: false, held: [], release() {} };
  await page.routeWebSocket(/\/bridge/, (ws) => {
    const server = ws.connectToServer();
    ws.onMessage((message) => server.send(message));
    server.onMessage((message) => {
      const text = String(message);
      if (watch.holdFinish && text.includes('"event":"export.progress"') && text.includes('"finished":true')) {
        watch.held.push(text);
        return;
      }
      if (text.includes('"download"')) watch.replies.push(JSON.parse(text));
      ws.send(message);
    });
    watch.release = () => {
      watch.holdFinish = false;
      for (const text of watch.held.splice(0)) ws.send(text);
    };
  });
  return watch;
}

/** openEditor's page, with the bridge carried through watchBridge from its first message. */
async function openWatchedEditor(browser, url) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 }, acceptDownloads: true });
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  const bridge = await watchBridge(page);
  await page.goto(url);
  await page.waitForFunction(() => window.__penloreEditor && document.querySelectorAll(".pl-editor > .pl-block").length > 0 &&
    document.querySelector(".pl-placeholder")?.hidden, null, { timeout: 20000 });
  return { page, errors, bridge };
}

async function settled(page) {
  await page.evaluate(async () => {
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const running = document.getAnimations().filter((a) => a.effect?.getComputedTiming().iterations !== Infinity);
    await Promise.all(running.map((a) => a.finished.catch(() => undefined)));
  });
}

test("importing and exporting through the More options menu", { skip: web.skip, timeout: 180000 }, async () => {
  const serverDownloads = join(web.home.root, "downloads");
  web.home.env.XDG_DOWNLOAD_DIR = serverDownloads;
  await web.start();
  const dataDir = web.home.dataDir;
  const { page, errors, bridge } = await openWatchedEditor(web.browser, web.server.url);
  const sample = await documentBlocks(page);
  const work = mkdtempSync(join(tmpdir(), "penlore-exports-"));
  web.defer(() => rmSync(work, { recursive: true, force: true }));

  // The menu keeps the toolbar up while it is open, and lists its items in order.
  await page.getByRole("button", { name: "More options" }).click();
  assert.deepEqual(await page.getByRole("menuitem").allTextContents(), [
    "Import Fountain (.fountain)", "Import Final Draft (.fdx)",
    "Export as PDF (.pdf)", "Export as Fountain (.fountain)", "Export as Final Draft (.fdx)",
  ]);
  const toolbarHeld = () => page.evaluate(() => window.__penlore.stores.get("UIStore", "isToolbarLocked"));
  await until("the toolbar held", async () => (await toolbarHeld()) === true);
  await page.keyboard.press("Escape");
  await until("the toolbar let go", async () => (await toolbarHeld()) === false);

  // A Fountain file offered to the FDX import is refused without asking.
  await pickForImport(page, "Import Final Draft (.fdx)", "draft.FOUNTAIN", FOUNTAIN);
  await toast(page, "Invalid file type. Please select a .fdx file.").waitFor();
  await page.evaluate(() => window.__penlore.api.appInfo());  // the check's answer is handled by now
  const confirm = page.getByRole("alertdialog", { name: "Import Script?" });
  assert.equal(await confirm.count(), 0);
  assert.deepEqual(await documentBlocks(page), sample);

  // An upper-case .FDX is accepted; cancelling keeps the script.
  await pickForImport(page, "Import Final Draft (.fdx)", "DRAFT.FDX", FDX);
  await confirm.getByText("This will completely overwrite the current script content.", { exact: false }).waitFor();
  await confirm.getByRole("button", { name: "Cancel" }).click();
  await confirm.waitFor({ state: "hidden" });
  assert.deepEqual(await documentBlocks(page), sample);

  // The same file again is noticed (the chooser was reset) and imported this time: on screen,
  // in the stored record and in its extracted scenes.
  await pickForImport(page, "Import Final Draft (.fdx)", "DRAFT.FDX", FDX);
  await confirm.getByRole("button", { name: "Import" }).click();
  await toast(page, "Script imported successfully!").waitFor();
  await confirm.waitFor({ state: "hidden" });
  await page.locator(".pl-editor", { hasText: "The lamp turns." }).waitFor();
  assert.deepEqual(await documentBlocks(page), [["heading", "INT. LIGHTHOUSE - NIGHT"], ["action", "The lamp turns."]]);
  await until("the FDX's scene stored", () => {
    const { script, scenes } = stored(dataDir);
    return script?.content.includes("The lamp turns.") && JSON.stringify(scenes).includes("INT. LIGHTHOUSE - NIGHT");
  });

  // Fountain likewise.
  await pickForImport(page, "Import Fountain (.fountain)", "dock.fountain", FOUNTAIN);
  await confirm.getByRole("button", { name: "Import" }).click();
  await toast(page, "Script imported successfully!").last().waitFor();
  await page.locator(".pl-editor", { hasText: "Gulls wheel" }).waitFor();
  const imported = [["heading", "EXT. DOCK - DAY"], ["action", "Gulls wheel over the boats."], ["character", "MARA"],
    ["parenthetical", "(quietly)"], ["dialogue", "They always come back."]];
  assert.deepEqual(await documentBlocks(page), imported);
  await until("the Fountain's scene stored", () => {
    const { script, scenes } = stored(dataDir);
    return script?.content.includes("They always come back.") && JSON.stringify(scenes).includes("EXT. DOCK - DAY") &&
      !JSON.stringify(scenes).includes("INT. LIGHTHOUSE");
  });
  const storedBefore = stored(dataDir).script.content;

  // A picture renamed to .fountain is refused with its reason; the script and its record stay.
  await pickForImport(page, "Import Fountain (.fountain)", "still.fountain", PNG);
  await confirm.getByRole("button", { name: "Import" }).click();
  await toast(page, "This is not a text file: it contains binary data. The script was left unchanged.").waitFor();
  await confirm.waitFor({ state: "hidden" });
  assert.deepEqual(await documentBlocks(page), imported);
  // Latin-1 text is told apart from a binary.
  await pickForImport(page, "Import Fountain (.fountain)", "latin1.fountain", Buffer.from("INT. CAF\xC9 - NUIT\n", "latin1"));
  await confirm.getByRole("button", { name: "Import" }).click();
  await toast(page, "This file is not UTF-8 text. Save it as UTF-8 and import it again.").waitFor();
  assert.deepEqual(await documentBlocks(page), imported);

  // The FDX reader's own refusal, shown from the catalogue.
  await pickForImport(page, "Import Final Draft (.fdx)", "bare.fdx", "<FinalDraft><Content></Content></FinalDraft>");
  await confirm.getByRole("button", { name: "Import" }).click();
  await toast(page, "Invalid FDX file: No Paragraph elements found in Content section").waitFor();
  assert.deepEqual(await documentBlocks(page), imported);

  // A file larger than the connection carries is refused when picked, naming its size and the limit.
  await pickForImport(page, "Import Fountain (.fountain)", "huge.fountain", Buffer.alloc(12_000_001, 0x61));
  await toast(page, "This file is too large to import (12.1 MB). The largest file that can be imported is 12 MB.").waitFor();
  await page.evaluate(() => window.__penlore.api.appInfo());
  assert.equal(await confirm.count(), 0);
  assert.deepEqual(await documentBlocks(page), imported);
  assert.equal(stored(dataDir).script.content, storedBefore);

  // Typed just now; the exports have it. Compared with what penlore-cli writes for the stored
  // document (once the autosave has written it) and the script store's title page.
  await page.locator(".pl-editor").click();
  await page.keyboard.press("Control+End");
  await page.keyboard.type(" Fast.");
  await whenIdle(page);
  await until("the typing stored", () => stored(dataDir).script.content.includes("Fast."));
  const documentFile = join(work, "document.json");
  writeFileSync(documentFile, stored(dataDir).script.content);
  const titlePageFile = join(work, "title-page.json");
  writeFileSync(titlePageFile, JSON.stringify(await page.evaluate(() => window.__penlore.stores.get("ScriptStore", "titlePage"))));
  const cli = (...args) => execFileSync(CLI, [...args, "--title-page", titlePageFile]);

  const fountain = await exportDownload(page, "Export as Fountain (.fountain)");
  assert.equal(fountain.suggestedFilename(), `${TITLE}.fountain`);
  const fountainBytes = readFileSync(await fountain.path());
  assert.deepEqual(fountainBytes, cli("export-fountain", documentFile));
  assert.match(fountainBytes.toString("utf8"), /They always come back\. Fast\.$/);

  const fdx = await exportDownload(page, "Export as Final Draft (.fdx)");
  await toast(page, "Script exported successfully!").waitFor();
  assert.equal(fdx.suggestedFilename(), `${TITLE}.fdx`);
  assert.deepEqual(readFileSync(await fdx.path()), cli("export-fdx", documentFile));

  // The PDF's progress is shown while it is drawn (its end held back here to audit the status).
  bridge.holdFinish = true;
  const pdf = await exportDownload(page, "Export as PDF (.pdf)");
  assert.equal(pdf.suggestedFilename(), `${TITLE}.pdf`);
  const status = page.getByRole("status").filter({ hasText: "Exporting PDF…" });
  await status.waitFor();
  const bar = status.getByRole("progressbar", { name: "Exporting PDF…" });
  assert.equal(await bar.getAttribute("aria-valuetext"), "Page 2 of 2");  // the title page and one page
  for (const scheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme: scheme });
    await page.waitForFunction((dark) => document.documentElement.classList.contains("dark") === dark, scheme === "dark");
    await settled(page);
    assert.deepEqual(await auditPage(page), [], `${scheme} theme`);
  }
  await page.emulateMedia({ colorScheme: "light" });
  bridge.release();
  await status.waitFor({ state: "hidden" });
  const pdfFile = join(work, "downloaded.pdf");
  await pdf.saveAs(pdfFile);
  const cliPdf = join(work, "cli.pdf");
  execFileSync(CLI, ["export-pdf", documentFile, cliPdf, "--title-page", titlePageFile]);
  const pdfText = (file) => execFileSync("pdftotext", ["-layout", file, "-"], { encoding: "utf8" });
  const pages = (file) => execFileSync("pdfinfo", [file], { encoding: "utf8" }).match(/Pages:\s+(\d+)/)[1];
  assert.equal(readFileSync(pdfFile).subarray(0, 5).toString(), "%PDF-");
  assert.equal(pages(pdfFile), pages(cliPdf));
  assert.equal(pdfText(pdfFile), pdfText(cliPdf));
  assert.match(pdfText(pdfFile), /They always come back\. Fast\./);

  // Each download was served once; nothing was written in the server's own folders.
  assert.equal(bridge.replies.length, 3);
  for (const reply of bridge.replies) {
    const path = reply.result.download;
    assert.match(path, /^\/download\/[A-Za-z0-9_-]{43}$/);
    assert.equal(await page.evaluate((p) => fetch(p).then((r) => r.status), path), 404);
  }
  assert.equal(existsSync(serverDownloads), false);
  // Nor kept by the page's offline worker, whose cache would otherwise hold every export made.
  const cachedDownloads = await page.evaluate(async () => {
    const paths = [];
    for (const name of await caches.keys()) {
      for (const request of await (await caches.open(name)).keys()) paths.push(new URL(request.url).pathname);
    }
    return paths.filter((path) => path.startsWith("/download/"));
  });
  assert.deepEqual(cachedDownloads, []);

  assert.deepEqual(errors, []);
  await page.close();
});
