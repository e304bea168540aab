// The editor against the real core (penlore-web over its WebSocket): the keyboard flow, the
// editor shortcuts as the key/code pairs of several keyboard layouts report them, and bursts of
// typing and selection keys while the core's answers arrive.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { webSuite } from "./lib/web_suite.mjs";

const web = webSuite({ startServer: true });
const { skip } = web;

async function openEditor() {
  const page = await web.browser.newPage({ viewport: { width: 1400, height: 900 } });
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(web.server.url);
  await page.waitForFunction(() => window.__penloreEditor?.stream.settled && document.querySelectorAll(".pl-editor-slot .pl-editor > .pl-block").length > 0 &&
    document.querySelector(".pl-placeholder")?.hidden, null, { timeout: 20000 });
  return { page, errors };
}

const idle = (page) => page.evaluate(() => window.__penloreEditor.whenIdle());

/**
 * Replaces the document by `lines` ([type, text]) through the editor: select all, paste (pasted
 * paragraphs become action blocks), then each block's element type.
 */
async function load(page, lines) {
  await page.evaluate(async (l) => {
    const editor = window.__penloreEditor;
    const escape = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;");
    const html = l.map(([, text]) => `<p>${escape(text)}</p>`).join("");
    editor.send({ op: "selectAll" });
    editor.send({ op: "paste", html, text: l.map((x) => x[1]).join("\n") });
    await editor.stream.whenIdle();
    l.forEach(([type], i) => {
      const point = { key: editor.view.keyAt(i), offset: 0 };
      editor.send({ op: "setSelection", anchor: point, focus: point });
      editor.send({ op: "setScriptType", type });
    });
    await editor.stream.whenIdle();
  }, lines);
}

/** Puts the caret at `offset` in block `index` (the browser's selection, reported as the user's). */
async function caretAt(page, index, offset) {
  await idle(page); // presses still waiting would otherwise land after the caret moved
  await page.evaluate(([i, o]) => {
    const el = document.querySelectorAll(".pl-editor > .pl-block")[i];
    const text = el.querySelector(".pl-run")?.firstChild;
    document.querySelector(".pl-editor").focus();
    if (text) getSelection().collapse(text, Math.min(o, text.length));
    else getSelection().collapse(el, 0);
  }, [index, offset]);
  await page.evaluate(() => new Promise((r) => setTimeout(() => requestAnimationFrame(() => r()), 0)));
  await idle(page);
}

const onScreen = (page) =>
  page.$$eval(".pl-editor > .pl-block", (els) => els.map((el) => {
    const type = (el.className.match(/pl-script pl-(\w+)/) ?? el.className.match(/pl-(outline-\d)/) ?? [])[1];
    const text = [...el.childNodes].map((n) => (n.nodeName === "BR" ? (n.classList.contains("pl-filler") ? "" : "\n") : n.textContent)).join("");
    return [type, text];
  }));

/** Differences between what the page shows and the core's document and selection. */
const mismatches = (page) => page.evaluate(async () => {
  const editor = window.__penloreEditor;
  const snapshot = await editor.stream.transport.snapshot();
  const text = (block) => (block.children ?? []).map((r) => (r.type === "linebreak" ? "\n" : r.type === "tab" ? "\t" : r.text ?? "")).join("");
  const problems = [];
  if (snapshot.version !== editor.stream.appliedVersion) problems.push(`version ${editor.stream.appliedVersion} vs ${snapshot.version}`);
  snapshot.blocks.forEach(({ key, block }) => {
    const el = editor.view.element(key);
    if (!el) return;
    const shown = [...el.childNodes].map((n) => (n.nodeName === "BR" ? (n.classList.contains("pl-filler") ? "" : "\n") : n.textContent)).join("");
    if (shown !== text(block)) problems.push(`block ${key}: shows ${JSON.stringify(shown)}, core has ${JSON.stringify(text(block))}`);
  });
  if (JSON.stringify(snapshot.selection) !== JSON.stringify(editor.view.currentSelection))
    problems.push(`selection ${JSON.stringify(editor.view.currentSelection)} vs ${JSON.stringify(snapshot.selection)}`);
  return { problems, texts: snapshot.blocks.map(({ block }) => text(block)) };
});

describe("the keyboard flow on the real core", { skip }, () => {
  test("Enter, Tab, Shift+Tab and Shift+Enter in each element type", async () => {
    const { page, errors } = await openEditor();
    const cases = [
      // name, block, caret offset (null: the end), keys, the blocks after
      ["Enter after a cue starts dialogue", ["character", "MARY"], null, ["Enter"], [["character", "MARY"], ["dialogue", ""]]],
      ["Enter after dialogue starts action", ["dialogue", "Hi."], null, ["Enter"], [["dialogue", "Hi."], ["action", ""]]],
      ["Enter after a transition starts a scene", ["transition", "CUT TO:"], null, ["Enter"], [["transition", "CUT TO:"], ["heading", ""]]],
      ["Enter in the middle splits dialogue", ["dialogue", "Hello there"], 5, ["Enter"], [["dialogue", "Hello"], ["dialogue", " there"]]],
      ["Enter after action keeps action", ["action", "Rain."], null, ["Enter"], [["action", "Rain."], ["action", ""]]],
      ["Tab on action gives a cue", ["action", "x"], null, ["Tab"], [["character", "x"]]],
      ["Tab four times comes back to action", ["action", "x"], null, ["Tab", "Tab", "Tab", "Tab"], [["action", "x"]]],
      ["Shift+Tab on action gives a scene heading", ["action", "x"], null, ["Shift+Tab"], [["heading", "x"]]],
      ["Tab toggles dialogue and parenthetical", ["dialogue", "x"], null, ["Tab"], [["parenthetical", "x"]]],
      ["Shift+Tab on a subheading gives a scene heading", ["subheading", "x"], null, ["Shift+Tab"], [["heading", "x"]]],
      ["Shift+Enter breaks the line in the block", ["dialogue", "ab"], 1, ["Shift+Enter"], [["dialogue", "a\nb"]]],
    ];
    for (const [name, block, offset, keys, expected] of cases) {
      await load(page, [block]);
      await caretAt(page, 0, offset ?? block[1].length);
      for (const key of keys) await page.keyboard.press(key);
      await idle(page);
      assert.deepEqual(await onScreen(page), expected, name);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe("page breaks on the real core", { skip }, () => {
  test("arrow keys onto a page break select it, off it leave it, and Backspace removes it", async () => {
    const { page, errors } = await openEditor();
    await load(page, [["action", "before"], ["action", "after"]]);
    await caretAt(page, 1, 0);
    await page.keyboard.press("Control+Shift+Enter"); // a page break before the caret's block
    await idle(page);
    assert.equal(await page.$$eval(".pl-page-break", (e) => e.length), 1);
    await caretAt(page, 2, 0);
    await page.keyboard.press("ArrowUp");
    await idle(page);
    assert.equal(await page.$$eval(".pl-page-break.pl-selected", (e) => e.length), 1, "Up from the start selects it");
    await page.keyboard.press("ArrowUp");
    await idle(page);
    assert.equal(await page.$$eval(".pl-page-break.pl-selected", (e) => e.length), 0, "Up again leaves it");
    await page.keyboard.press("ArrowRight");
    await idle(page);
    assert.equal(await page.$$eval(".pl-page-break.pl-selected", (e) => e.length), 1, "Right from the end of the block before selects it");
    await page.keyboard.press("Backspace");
    await idle(page);
    assert.equal(await page.$$eval(".pl-page-break", (e) => e.length), 0);
    assert.deepEqual((await onScreen(page)).map((b) => b[1]), ["before", "after"]);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe("editor shortcuts on several keyboard layouts", { skip }, () => {
  // The key/code pairs a layout reports; modifiers: Alt 1, Ctrl 2, Meta 4, Shift 8.
  const cases = [
    ["US Alt+Shift+1 (reports \"!\") makes an act heading", { key: "!", code: "Digit1", modifiers: 1 | 8 }, "outline-1"],
    ["US Alt+4 makes a character cue", { key: "4", code: "Digit4", modifiers: 1 }, "character"],
    ["AZERTY Alt on the & key makes a scene heading", { key: "&", code: "Digit1", modifiers: 1 }, "heading"],
    ["AZERTY Alt on the ' key makes a character cue", { key: "'", code: "Digit4", modifiers: 1 }, "character"],
    ["AZERTY Alt+Shift+1 (reports \"1\") makes an act heading", { key: "1", code: "Digit1", modifiers: 1 | 8 }, "outline-1"],
    ["QWERTZ Alt+Shift+7 (reports \"/\") is no shortcut", { key: "/", code: "Digit7", modifiers: 1 | 8 }, "action"],
  ];
  test("letters and digits are matched by the physical key", async () => {
    const { page, errors } = await openEditor();
    const cdp = await page.context().newCDPSession(page);
    for (const [name, press, type] of cases) {
      await load(page, [["action", "Mary"]]);
      await caretAt(page, 0, 2);
      await cdp.send("Input.dispatchKeyEvent", { type: "rawKeyDown", ...press, windowsVirtualKeyCode: press.code.startsWith("Digit") ? 48 + Number(press.code.slice(5)) : 0 });
      await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", ...press });
      await idle(page);
      const [[shown, text]] = await onScreen(page);
      assert.equal(shown, type, name);
      assert.ok(!/[!&'/]/.test(text), `${name}: the press typed nothing (${JSON.stringify(text)})`);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe("bursts of keys while answers arrive", { skip }, () => {
  test("typing and Shift+Arrow selections pressed without waiting lose and reorder nothing", async () => {
    const { page, errors } = await openEditor();
    const cdp = await page.context().newCDPSession(page);
    // A loaded machine: the page runs four times slower, so answers come in the middle of bursts.
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 4 });
    const rounds = ["the quick brown fox", "rain on the old city", "she waits by the window"];
    await load(page, rounds.map(() => ["action", "-"]));
    const expected = [];
    for (let i = 0; i < rounds.length; i++) {
      await caretAt(page, i, 1);
      const words = rounds[i].split(" ");
      const last = words[words.length - 1];
      // Type the line, select its last word with Shift+Left, replace it, select back over the
      // replacement and one space more with Shift+Left, then give it back with Shift+Right once.
      await page.keyboard.type(rounds[i]);
      for (let k = 0; k < last.length; k++) await page.keyboard.press("Shift+ArrowLeft");
      await page.keyboard.type("cat");
      for (let k = 0; k < 4; k++) await page.keyboard.press("Shift+ArrowLeft");
      await page.keyboard.press("Shift+ArrowRight");
      await page.keyboard.type("dog");
      expected.push(`-${words.slice(0, -1).join(" ")} dog`);
    }
    await idle(page);
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
    assert.deepEqual(errors, []);
    const { problems, texts } = await mismatches(page);
    assert.deepEqual(texts, expected);
    assert.deepEqual(problems, []);
    await page.close();
  });
});
