// Web mode's writing assistant, end to end: penlore-web and penlore-devserver, whose llm-proxy
// function forwards to a scripted upstream started here (it stands in for the model provider).
// Signed in, two scenes are generated at the end of the sample and the second is regenerated:
// the text appears with its element types, one undo takes each change back, and the stored
// script and the extracted scenes follow. Signed out, the entry points send the writer to the
// sign-in dialog. The dialog passes axe in both themes.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { auditPage } from "./lib/axe.mjs";
import { storedDocument } from "./lib/stored_document.mjs";
import { until } from "./lib/waiting.mjs";
import { documentBlocks, whenIdle } from "./lib/web_page.mjs";
import { webSuite } from "./lib/web_suite.mjs";
import { openWorkspace } from "./lib/workspace.mjs";

// The model provider: answers each chat-completions request with the next scripted text.
const requests = [];
const answers = [];
let held = Promise.resolve();
/** Holds the provider's next answers until the returned function is called. */
function holdAnswers() {
  let release;
  held = new Promise((resolve) => (release = resolve));
  return () => {
    release();
    held = Promise.resolve();
  };
}
const upstream = createServer((req, res) => {
  let body = "";
  req.on("data", (chunk) => (body += chunk));
  req.on("end", () => {
    requests.push(JSON.parse(body));
    const next = answers.shift() ?? "";
    // An answer is the model's text, or [status, body] for a provider's failure.
    const [status, reply] = Array.isArray(next) ? next
      : [200, { choices: [{ message: { role: "assistant", content: next } }], usage: { prompt_tokens: 1, completion_tokens: 1, total_tokens: 2 } }];
    // Held until the story has seen the progress on screen.
    void held.then(() => res.writeHead(status, { "Content-Type": "application/json" }).end(JSON.stringify(reply)));
  });
});
await new Promise((resolve) => upstream.listen(0, "127.0.0.1", resolve));
after(() => upstream.close());
process.env.PENLORE_LLM_UPSTREAM = `http://127.0.0.1:${upstream.address().port}/v1`;

const web = webSuite({ devserver: true });

const TWO_SCENES = [
  "Here are two new scenes:",
  "",
  "[HEADING] EXT. ROOFTOP - NIGHT",
  "[ACTION] The city hums below.",
  "[CHARACTER] MAYA",
  "[PAREN] quietly",
  "[DIALOGUE] We finish it tonight.",
  "[HEADING] INT. ELEVATOR - CONTINUOUS",
  "[ACTION] The doors close on",
  "both of them.",
  "[TRANSITION] CUT TO:",
].join("\n");
const NEW_SECOND = "[HEADING] INT. STAIRWELL - CONTINUOUS\n[ACTION] They run down the stairs.\n[NOTE] keep it short\n[CHARACTER] MAYA\n[DIALOGUE] Faster!";

const GENERATED = [
  ["heading", "EXT. ROOFTOP - NIGHT"], ["action", "The city hums below."], ["character", "MAYA"],
  ["parenthetical", "quietly"], ["dialogue", "We finish it tonight."],
  ["heading", "INT. ELEVATOR - CONTINUOUS"], ["action", "The doors close on both of them."], ["transition", "CUT TO:"],
];
const REGENERATED = [
  ["heading", "INT. STAIRWELL - CONTINUOUS"], ["action", "They run down the stairs. [NOTE] keep it short"],
  ["character", "MAYA"], ["dialogue", "Faster!"],
];

const store = (page, name, field) => page.evaluate(([n, f]) => window.__penlore.stores.get(n, f), [name, field]);
/** The extracted scenes as the sidebar lists them: "<type> <location> <time>". */
const sceneTitles = async (page) => ((await store(page, "SceneSidebarStore", "items")) ?? []).filter((i) => i.kind === "scene")
  .map((i) => [i.badges[0], i.location, ...i.badges.slice(1)].join(" "));
const undo = async (page) => {
  await page.locator(".pl-editor-slot .pl-editor").focus();
  await page.keyboard.press("Control+z");
  await whenIdle(page);
};
const redo = async (page) => {
  await page.keyboard.press("Control+Shift+z");
  await whenIdle(page);
};

async function open() {
  const opened = await openWorkspace(web.browser, web.server.url);
  await opened.page.getByRole("grid", { name: "Scene list" }).getByRole("row").first().waitFor({ timeout: 20000 });
  return opened;
}

test("signed out, the assistant's entry points open the sign-in dialog instead", { skip: web.skip }, async () => {
  await web.start(web.backend);
  const { page, errors } = await open();
  await page.getByRole("button", { name: "Generate scenes with AI" }).click();
  await until("the sign-in dialog asked for", async () => (await store(page, "UserStore", "showAuthDialog")) === true);
  await page.getByText("AI features require authorization").first().waitFor();
  assert.equal(await page.getByRole("dialog", { name: "Generate Scenes with AI" }).count(), 0);

  await page.evaluate(() => window.__penlore.api.userSetShowAuthDialog(false));
  const row = page.getByRole("row", { name: /^Scene 2: / });
  await row.hover();
  await row.getByRole("button", { name: "Regenerate with AI" }).click();
  await until("the sign-in dialog asked for again", async () => (await store(page, "UserStore", "showAuthDialog")) === true);

  // The row's context menu holds the same entry point, under the scene's colours.
  await page.evaluate(() => window.__penlore.api.userSetShowAuthDialog(false));
  await row.click({ button: "right" });
  await page.getByRole("dialog", { name: "Scene Color" }).getByRole("button", { name: "Regenerate with AI" }).click();
  await until("the sign-in dialog asked for from the menu", async () => (await store(page, "UserStore", "showAuthDialog")) === true);
  assert.equal(requests.length, 0, "nothing went to the model");
  assert.deepEqual(errors, []);
  await page.close();
});

test("signed in: two scenes generated at the end and the second regenerated, each one undo step, stored and extracted", { skip: web.skip }, async () => {
  await web.start(web.backend);
  const { page, errors } = await open();
  await page.evaluate(() => window.__penlore.api.userRegister("assistant@example.com", "secret-6", "Maya"));
  await until("signed in", async () => (await store(page, "UserStore", "isAuthenticated")) === true);
  await page.getByRole("grid", { name: "Scene list" }).getByRole("row").first().waitFor({ timeout: 20000 });
  const before = await documentBlocks(page);
  const scenesBefore = await sceneTitles(page);

  // Shift+Enter makes a new line without starting; Cancel forgets the number and the instructions.
  await page.getByRole("button", { name: "Generate scenes with AI" }).click();
  const dialog = page.getByRole("dialog", { name: "Generate Scenes with AI" });
  await dialog.waitFor();
  const draft = dialog.getByRole("textbox", { name: /Additional Instructions/ });
  await draft.pressSequentially("Rain");
  await draft.press("Shift+Enter");
  await draft.pressSequentially("all night");
  assert.equal(await draft.inputValue(), "Rain\nall night");
  await dialog.getByRole("slider", { name: "Number of scenes" }).focus();
  await page.keyboard.press("End");
  assert.equal(await dialog.getByRole("slider", { name: "Number of scenes" }).inputValue(), "10");
  await dialog.getByRole("button", { name: "Cancel" }).click();
  await dialog.waitFor({ state: "detached" });
  assert.equal(requests.length, 0, "nothing was started");

  // The dialog: two scenes, with an instruction; axe-clean in both themes.
  await page.getByRole("button", { name: "Generate scenes with AI" }).click();
  await dialog.waitFor();
  await dialog.getByText("AI will generate new scenes based on your existing script context.").waitFor();
  const instructions = dialog.getByRole("textbox", { name: /Additional Instructions/ });
  await until("the instructions focused", () => instructions.evaluate((el) => document.activeElement === el));
  assert.equal(await instructions.inputValue(), "", "a fresh opening has no instructions");
  assert.deepEqual(await auditPage(page), [], "light theme");
  const slider = dialog.getByRole("slider", { name: "Number of scenes" });
  assert.equal(await slider.inputValue(), "3");
  await slider.focus();
  await page.keyboard.press("ArrowLeft");
  assert.equal(await slider.inputValue(), "2");
  await instructions.fill("Make it tense");
  answers.push(TWO_SCENES);
  let release = holdAnswers();
  await instructions.press("Enter");
  await dialog.waitFor({ state: "detached" });
  // While the model works: the box below the script, and every assistant control disabled.
  await page.getByRole("status").filter({ hasText: "Generating new scenes..." }).waitFor();
  assert.equal(await page.getByRole("button", { name: "Generate scenes with AI" }).isDisabled(), true);
  release();
  await page.getByRole("status").filter({ hasText: "Generating new scenes..." }).waitFor({ state: "detached" });

  await until("the generated scenes in the editor", async () => (await documentBlocks(page)).length === before.length + GENERATED.length);
  const after = await documentBlocks(page);
  assert.deepEqual(after.slice(0, before.length), before, "the script before them is untouched");
  assert.deepEqual(after.slice(before.length), GENERATED);
  await page.getByText("Generated 2 scenes").first().waitFor();
  const sent = requests.at(-1);
  assert.equal(sent.messages[0].role, "system");
  assert.match(sent.messages[1].content, /Write 2 new scenes that continue the story naturally\.\n\nADDITIONAL INSTRUCTIONS:\nMake it tense/);
  assert.match(sent.messages[1].content, /\[HEADING\] INT\. WRITER'S BRAIN - DAY/, "the script goes as context");
  await page.getByText("EXT. ROOFTOP - NIGHT", { exact: false }).first().waitFor();

  await until("the stored script holds them", () => (storedDocument(web.home.dataDir) ?? "").includes("INT. ELEVATOR - CONTINUOUS"));
  await until("the extracted scenes follow", async () => (await sceneTitles(page)).length === scenesBefore.length + 2);
  assert.deepEqual((await sceneTitles(page)).slice(-2), ["EXT ROOFTOP NIGHT", "INT ELEVATOR CONTINUOUS"]);

  // One undo takes the whole insertion back; redo brings it again.
  await undo(page);
  assert.deepEqual(await documentBlocks(page), before);
  await redo(page);
  assert.deepEqual((await documentBlocks(page)).slice(before.length), GENERATED);
  await until("the scenes extracted again", async () => (await sceneTitles(page)).length === scenesBefore.length + 2);

  // Regenerate the second new scene from its row's sparkle button, in the dark theme.
  // (The account menu that holds the theme names the signed-in writer; the core's setting is the same.)
  await page.evaluate(() => window.__penlore.api.themeSet("dark"));
  await page.waitForFunction(() => document.documentElement.classList.contains("dark"));
  const row = page.getByRole("row", { name: new RegExp(`^Scene ${scenesBefore.length + 2}: `) });
  await row.hover();
  await row.getByRole("button", { name: "Regenerate with AI" }).click();
  const regenerate = page.getByRole("dialog", { name: "Regenerate Scene" });
  await regenerate.waitFor();
  await regenerate.getByText("INT. ELEVATOR - CONTINUOUS").waitFor();
  assert.deepEqual(await auditPage(page), [], "dark theme");
  answers.push(NEW_SECOND);
  release = holdAnswers();
  await regenerate.getByRole("button", { name: "Regenerate" }).click();
  await regenerate.waitFor({ state: "detached" });
  // The cover over the scene being rewritten, named by its title; its row's button says the assistant is busy.
  const cover = page.getByRole("status").filter({ hasText: "Regenerating..." });
  await cover.waitFor();
  assert.match(await cover.textContent(), /INT\. ELEVATOR - CONTINUOUS/);
  await row.hover();
  assert.equal(await row.getByRole("button", { name: "AI Busy..." }).isDisabled(), true);
  release();
  await cover.waitFor({ state: "detached" });

  const firstNew = GENERATED.slice(0, 5);
  await until("the scene replaced", async () => (await documentBlocks(page)).length === before.length + firstNew.length + REGENERATED.length);
  assert.deepEqual((await documentBlocks(page)).slice(before.length), [...firstNew, ...REGENERATED]);
  await page.getByText("Scene regenerated").first().waitFor();
  const prompt = requests.at(-1).messages[1].content;
  assert.match(prompt, /WRITE A SCENE:\nRegenerate this scene: INT\. ELEVATOR - CONTINUOUS\n\nPREVIOUS SCENE\(S\) FOR CONTEXT:\n\[HEADING\] INT\. REALITY - NOW/);
  assert.doesNotMatch(prompt, /EXISTING SCRIPT CONTEXT/);
  assert.doesNotMatch(prompt, /NEXT SCENE\(S\)/, "the last scene has none after it");
  await until("the stored script follows", () => {
    const stored = storedDocument(web.home.dataDir) ?? "";
    return stored.includes("INT. STAIRWELL - CONTINUOUS") && !stored.includes("INT. ELEVATOR - CONTINUOUS");
  });
  await until("the extracted scenes follow", async () => (await sceneTitles(page)).at(-1) === "INT STAIRWELL CONTINUOUS");

  await undo(page);
  assert.deepEqual((await documentBlocks(page)).slice(before.length), GENERATED);
  await until("the stored script back to the first version", () => (storedDocument(web.home.dataDir) ?? "").includes("INT. ELEVATOR - CONTINUOUS"));
  assert.deepEqual(errors, []);
  await page.close();
});

test("a failing model provider ends in the error toast and leaves the script as it was", { skip: web.skip }, async () => {
  await web.start(web.backend);
  const { page, errors } = await open();
  if ((await store(page, "UserStore", "isAuthenticated")) !== true) {
    await page.evaluate(() => window.__penlore.api.userRegister("failing@example.com", "secret-6", "Fay"));
  }
  await until("signed in", async () => (await store(page, "UserStore", "isAuthenticated")) === true);
  const before = await documentBlocks(page);
  await page.getByRole("button", { name: "Generate scenes with AI" }).click();
  const dialog = page.getByRole("dialog", { name: "Generate Scenes with AI" });
  await dialog.waitFor();
  answers.push([503, { error: { message: "The model is overloaded" } }]);
  await dialog.getByRole("button", { name: "Generate" }).click();
  await page.getByText("Scene generation failed: The model is overloaded").first().waitFor();
  assert.equal(await store(page, "AIStore", "generationError"), "The model is overloaded");
  assert.equal(await store(page, "AIStore", "busy"), false);
  assert.deepEqual(await documentBlocks(page), before);
  assert.deepEqual(errors, []);
  await page.close();
});
