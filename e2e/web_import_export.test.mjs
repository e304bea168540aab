// Web mode: the script toolbar's "More options" menu on the sample script. A file of the wrong
// type for the chosen import is refused by its name (in any case) without asking; a right one is
// confirmed, replaces the script in the editor and is toasted. The exports land in the server's
// download folder, named after the script, with the document as the editor holds it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { documentBlocks, openEditor, whenIdle } from "./lib/web_page.mjs";
import { webSuite } from "./lib/web_suite.mjs";
import { until } from "./lib/waiting.mjs";

const web = webSuite();
const TITLE = "Untitled Screenplay";

const FDX = `<?xml version="1.0" encoding="UTF-8"?>
<FinalDraft DocumentType="Script" Template="Normal" Version="1">
  <Content>
    <Paragraph Type="Scene Heading"><Text>INT. LIGHTHOUSE - NIGHT</Text></Paragraph>
    <Paragraph Type="Action"><Text>The lamp turns.</Text></Paragraph>
  </Content>
</FinalDraft>`;
const FOUNTAIN = "EXT. DOCK - DAY\n\nGulls wheel over the boats.\n";

async function chooseItem(page, item) {
  await page.getByRole("button", { name: "More options" }).click();
  await page.getByRole("menuitem", { name: item, exact: true }).click();
}

/** Chooses an import item and picks a file of that name and text in the file chooser. */
async function pickForImport(page, item, name, text) {
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), chooseItem(page, item)]);
  await chooser.setFiles({ name, mimeType: "application/octet-stream", buffer: Buffer.from(text) });
}

const toast = (page, text) => page.locator(".pl-toast-title", { hasText: text });

test("importing and exporting through the More options menu", { skip: web.skip, timeout: 120000 }, async () => {
  const downloads = join(web.home.root, "downloads");
  web.home.env.XDG_DOWNLOAD_DIR = downloads;
  await web.start();
  const { page, errors } = await openEditor(web.browser, web.server.url);
  const sample = await documentBlocks(page);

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
  // One more round trip: the check's answer has been handled by now.
  await page.evaluate(() => window.__penlore.api.appInfo());
  assert.equal(await page.getByRole("alertdialog", { name: "Import Script?" }).count(), 0);
  assert.deepEqual(await documentBlocks(page), sample);

  // An upper-case .FDX is accepted; cancelling keeps the script.
  await pickForImport(page, "Import Final Draft (.fdx)", "DRAFT.FDX", FDX);
  const confirm = page.getByRole("alertdialog", { name: "Import Script?" });
  await confirm.getByText("This will completely overwrite the current script content.", { exact: false }).waitFor();
  await confirm.getByRole("button", { name: "Cancel" }).click();
  await confirm.waitFor({ state: "hidden" });
  assert.deepEqual(await documentBlocks(page), sample);

  // The same file again is noticed (the chooser was reset) and imported this time.
  await pickForImport(page, "Import Final Draft (.fdx)", "DRAFT.FDX", FDX);
  await confirm.getByRole("button", { name: "Import" }).click();
  await toast(page, "Script imported successfully!").waitFor();
  await confirm.waitFor({ state: "hidden" });
  await until("the imported text on screen", async () => (await page.locator(".pl-editor").textContent()).includes("The lamp turns."));
  assert.deepEqual(await documentBlocks(page), [["heading", "INT. LIGHTHOUSE - NIGHT"], ["action", "The lamp turns."]]);

  // Fountain likewise.
  await pickForImport(page, "Import Fountain (.fountain)", "dock.fountain", FOUNTAIN);
  await confirm.getByRole("button", { name: "Import" }).click();
  await toast(page, "Script imported successfully!").last().waitFor();
  await until("the Fountain text on screen", async () => (await page.locator(".pl-editor").textContent()).includes("Gulls wheel"));
  assert.deepEqual(await documentBlocks(page), [["heading", "EXT. DOCK - DAY"], ["action", "Gulls wheel over the boats."]]);

  // A file too large for the connection is refused with the import's failure, the script kept.
  const before = await documentBlocks(page);
  await pickForImport(page, "Import Fountain (.fountain)", "huge.fountain", `${"Gulls wheel over the boats. ".repeat(600000)}\n`);
  await confirm.getByRole("button", { name: "Import" }).click();
  await toast(page, "Failed to import script").waitFor();
  await confirm.waitFor({ state: "hidden" });
  assert.deepEqual(await documentBlocks(page), before);

  // Typed just now, before any autosave: the export still has it.
  await page.locator(".pl-editor").click();
  await page.keyboard.press("Control+End");
  await page.keyboard.type(" Fast.");
  await whenIdle(page);
  await chooseItem(page, "Export as Fountain (.fountain)");
  const fountainFile = join(downloads, `${TITLE}.fountain`);
  await until("the Fountain file", () => existsSync(fountainFile));
  assert.equal(readFileSync(fountainFile, "utf8"), `Title: ${TITLE}\n\n.EXT. DOCK - DAY\nGulls wheel over the boats. Fast.`);

  await chooseItem(page, "Export as Final Draft (.fdx)");
  await toast(page, "Script exported successfully!").waitFor();
  assert.match(readFileSync(join(downloads, `${TITLE}.fdx`), "utf8"), /<Paragraph Type="Scene Heading">\s*<Text>EXT\. DOCK - DAY<\/Text>/);

  await chooseItem(page, "Export as PDF (.pdf)");
  const pdfFile = join(downloads, `${TITLE}.pdf`);
  await until("the PDF file", () => existsSync(pdfFile));
  assert.equal(readFileSync(pdfFile).subarray(0, 5).toString(), "%PDF-");
  assert.deepEqual(readdirSync(downloads).sort(), [`${TITLE}.fdx`, `${TITLE}.fountain`, `${TITLE}.pdf`]);

  assert.deepEqual(errors, []);
  await page.close();
});
