// The editor page in a real browser on an in-page fake core: rendering, the operation stream,
// virtualisation, shortcuts, completion, paste, composition, focus mode and the drawn caret.
// What the core decides (the keyboard flow, page breaks, shortcuts' effects) is tested against
// the real core in web_editor.test.mjs.
// Run with PENLORE_UI_HARNESS_DIR pointing at the built harness (build-*/ui/harness).
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { CHROMIUM, launchBrowser, serveDirectory } from "./lib/browser.mjs";
import { missingProgram, skipFile } from "./lib/skip.mjs";

const harnessDir = process.env.PENLORE_UI_HARNESS_DIR;
if (!harnessDir) throw new Error("PENLORE_UI_HARNESS_DIR is not set");
const noBrowser = missingProgram({ chromium: CHROMIUM });
if (noBrowser) skipFile(noBrowser);

let browser;
let server;
before(async () => {
  server = await serveDirectory(harnessDir);
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

async function open(lines, options = {}, viewport = { width: 1300, height: 800 }) {
  const page = await browser.newPage({ viewport });
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await page.goto(server.url);
  await page.evaluate(([l, o]) => window.startHarness(l, o), [lines, options]);
  return page;
}

/** Waits until the stream has nothing queued or in flight. */
const idle = (page) => page.evaluate(() => window.harness.app.editor.whenIdle());
const received = (page) => page.evaluate(() => window.harness.core.received);
const blocksOnScreen = (page) =>
  page.$$eval(".pl-editor > .pl-block", (els) => els.map((el) => ({ cls: el.className, text: el.textContent })));

/** Puts the caret at `offset` in the rendered block holding `text` and lets the editor report it. */
async function caretIn(page, text, offset) {
  await page.evaluate(([t, o]) => {
    const el = [...document.querySelectorAll(".pl-editor > .pl-block")].find((b) => b.textContent === t);
    const node = el.querySelector(".pl-run")?.firstChild ?? el;
    document.querySelector(".pl-editor").focus();
    getSelection().collapse(node, node === el ? 0 : o);
  }, [text, offset]);
  // Let selectionchange reach the editor, then one frame for what it schedules.
  await page.evaluate(() => new Promise((r) => setTimeout(() => requestAnimationFrame(() => r()), 0)));
}

describe("display", () => {
  test("every element type gets its display rules", async () => {
    const types = ["heading", "subheading", "action", "character", "dialogue", "parenthetical", "transition"];
    const page = await open([...types.map((t) => [t, `the ${t}`]), ["montage", "unknown type"]]);
    const styles = await page.$$eval(".pl-editor > .pl-block", (els) =>
      els.map((el) => {
        const s = getComputedStyle(el);
        return { transform: s.textTransform, weight: s.fontWeight, align: s.textAlign, style: s.fontStyle, family: s.fontFamily, width: el.getBoundingClientRect().width };
      }),
    );
    const [heading, subheading, action, character, dialogue, parenthetical, transition, unknown] = styles;
    assert.equal(heading.transform, "uppercase");
    assert.equal(heading.weight, "700");
    assert.equal(subheading.transform, "uppercase");
    assert.equal(action.align, "left");
    assert.equal(character.align, "center");
    assert.equal(character.transform, "uppercase");
    assert.equal(dialogue.align, "center");
    assert.ok(dialogue.width <= 28 * 16 + 0.5, `dialogue column ${dialogue.width}`);
    assert.equal(parenthetical.style, "italic");
    assert.equal(transition.align, "right");
    assert.equal(transition.transform, "none");
    assert.ok(heading.width <= 48 * 16 + 0.5);
    assert.ok(unknown.width > 48 * 16, "an unknown type is not held in the column");
    assert.match(action.family, /JetBrains Mono/);
    // Upper case is display only: the DOM keeps what was typed.
    assert.equal((await blocksOnScreen(page))[0].text, "the heading");
    await page.close();
  });

  test("the placeholder shows until the document is loaded", async () => {
    const page = await open([], { loaded: false });
    assert.equal(await page.isVisible(".pl-placeholder"), true);
    assert.equal(await page.textContent(".pl-placeholder"), "Please wait...");
    await page.evaluate(() => {
      const { core, bridge } = window.harness;
      core.loaded = true;
      bridge.emit("editor.patch", core.replaceAll([["heading", "INT. HOUSE - DAY"]]));
    });
    await page.waitForSelector(".pl-placeholder", { state: "hidden" });
    await page.close();
  });

  test("a script opened after the editor started is loaded when the store names it", async () => {
    const page = await open([], { loaded: false });
    await page.evaluate(() => {
      const { app, core } = window.harness;
      core.loaded = true;
      core.replaceAll([["heading", "INT. LATE - DAY"]]);  // the core's document, no patch sent
      app.stores.apply("ScriptStore", { activeScriptId: "script-late" });
    });
    await page.waitForFunction(() => document.querySelector(".pl-editor > .pl-block")?.textContent === "INT. LATE - DAY");
    await page.close();
  });
});

describe("typing", () => {
  test("keys reach the core as operations, each typed character once, in order", async () => {
    const page = await open([["heading", ""]]);
    await page.focus(".pl-editor");
    await page.keyboard.type("INT. HOUSE - DAY");
    await page.keyboard.press("Enter");
    await page.keyboard.type("Mary walks in.");
    await page.keyboard.press("Enter");
    await page.keyboard.press("Tab");
    await page.keyboard.type("MARY");
    await idle(page);
    assert.deepEqual((await blocksOnScreen(page)).map((b) => b.text), ["INT. HOUSE - DAY", "Mary walks in.", "MARY"]);
    const ops = (await received(page)).map((o) => o.op);
    assert.equal(ops.filter((o) => o === "insertParagraph").length, 2);
    assert.ok(ops.includes("key"));
    const typed = (await received(page)).filter((o) => o.op === "insertText").map((o) => o.text).join("");
    assert.equal(typed, "INT. HOUSE - DAYMary walks in.MARY");
    await page.close();
  });

  test("typing inside a run shows at once, is confirmed without re-rendering and sends no selection echo", async () => {
    const page = await open([["action", "Hello world"]]);
    await caretIn(page, "Hello world", 5);
    await idle(page);
    await page.evaluate(() => {
      window.harness.bridge.holding = true;
      window.spanBefore = document.querySelector(".pl-editor .pl-run");
    });
    await page.keyboard.type(",,,");
    // The core has answered nothing, and the text shows all the same.
    await page.waitForFunction(() => document.querySelector(".pl-editor .pl-block").textContent === "Hello,,, world");
    assert.equal(await page.evaluate(() => window.harness.bridge.heldCount), 1);
    await page.evaluate(() => window.harness.bridge.release());
    await idle(page);
    assert.equal((await blocksOnScreen(page))[0].text, "Hello,,, world");
    assert.equal(await page.evaluate(() => document.querySelector(".pl-editor .pl-run") === window.spanBefore), true, "the run was kept");
    const ops = await received(page);
    assert.deepEqual(ops.slice(-3).map((o) => o.op), ["insertText", "insertText", "insertText"]);
    assert.equal(ops.filter((o) => o.op === "setSelection").length, 1, "only the click was sent");
    assert.deepEqual(await page.evaluate(() => window.harness.core.selection.focus.offset), 8);
    await page.close();
  });

  test("typing at a run's edge while answers are late keeps the caret where the writer is", async () => {
    // "ab" plain, "cd" bold; the caret at the end of the plain run is a run edge: the core decides.
    const page = await open([["action", "abcd", 2]]);
    await page.evaluate(() => {
      const run = document.querySelector(".pl-editor .pl-run").firstChild;
      document.querySelector(".pl-editor").focus();
      getSelection().collapse(run, 2);
    });
    await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
    await idle(page);
    await page.evaluate(() => (window.harness.bridge.holding = true));
    await page.keyboard.type("x"); // sent, held
    await page.keyboard.type("y"); // queued behind it
    // The answer for "x" redraws the block while "y" is still out.
    await page.evaluate(() => window.harness.bridge.releaseOne());
    await page.waitForFunction(() => window.harness.bridge.heldCount === 1);
    await page.keyboard.type("z");
    await page.evaluate(() => window.harness.bridge.release());
    await idle(page);
    assert.equal((await blocksOnScreen(page))[0].text, "abxyzcd");
    assert.equal((await received(page)).filter((o) => o.op === "setSelection").length, 1, "no false caret move was reported");
    await page.close();
  });

  test("a composition is committed as one insertText", async () => {
    const page = await open([["action", "ab"]]);
    await caretIn(page, "ab", 1);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Input.imeSetComposition", { text: "に", selectionStart: 1, selectionEnd: 1 });
    await cdp.send("Input.imeSetComposition", { text: "にほ", selectionStart: 2, selectionEnd: 2 });
    await cdp.send("Input.insertText", { text: "日本" });
    await idle(page);
    const inserts = (await received(page)).filter((o) => o.op === "insertText");
    assert.deepEqual(inserts, [{ op: "insertText", text: "日本", shown: true }]);
    assert.equal((await blocksOnScreen(page))[0].text, "a日本b");
    await page.close();
  });

  test("a patch based on another version makes the editor reload the document", async () => {
    const page = await open([["action", "one"], ["action", "two"]]);
    await page.evaluate(() => {
      const { core, bridge } = window.harness;
      core.blocks[1].text = "changed elsewhere";
      core.version += 5;
      bridge.emit("editor.patch", { version: core.version, base: core.version - 1, upserts: [], removed: [] });
    });
    await page.waitForFunction(() => document.querySelectorAll(".pl-editor > .pl-block")[1]?.textContent === "changed elsewhere");
    assert.equal((await page.evaluate(() => window.harness.core.requests.filter((r) => r.method === "editor.snapshot").length)), 2);
    // Opening another script reloads the document too.
    await page.evaluate(() => {
      const { app, core } = window.harness;
      core.blocks[0].text = "other script";
      app.stores.apply("ScriptStore", { activeScriptId: "script-b" });
    });
    await page.waitForFunction(() => document.querySelector(".pl-editor > .pl-block")?.textContent === "other script");
    assert.equal((await page.evaluate(() => window.harness.core.requests.filter((r) => r.method === "editor.snapshot").length)), 3);
    await page.close();
  });
});

describe("lifetime", () => {
  test("dispose removes every listener, observer and element the editor added", async () => {
    const page = await browser.newPage({ viewport: { width: 1300, height: 800 } });
    await page.goto(server.url);
    const cdp = await page.context().newCDPSession(page);
    const counts = async () => {
      const out = {};
      for (const expression of ["window", "document"]) {
        const { result } = await cdp.send("Runtime.evaluate", { expression });
        const { listeners } = await cdp.send("DOMDebugger.getEventListeners", { objectId: result.objectId });
        for (const l of listeners) if (["selectionchange", "resize", "scroll"].includes(l.type)) out[`${expression}.${l.type}`] = (out[`${expression}.${l.type}`] ?? 0) + 1;
      }
      return out;
    };
    await page.evaluate(() => window.startHarness([["action", "one"]]));
    await page.evaluate(() => { window.__scroller = document.querySelector(".pl-editor-scroller"); });
    const before = await counts();
    await page.evaluate(() => window.harness.app.island.dispose());
    const after = await counts();
    // The controller's own (React keeps its document listener for the panel around it).
    const removed = Object.fromEntries(Object.keys(before).map((k) => [k, before[k] - (after[k] ?? 0)]).filter(([, n]) => n !== 0));
    assert.deepEqual(removed, { "document.selectionchange": 1, "window.resize": 1 });
    assert.equal(await page.evaluate(() => document.querySelectorAll(".pl-editor, .pl-caret, .pl-completion, .pl-placeholder").length), 0);
    // Its scroll area keeps no listener of the view or the caret.
    const { result } = await cdp.send("Runtime.evaluate", { expression: "window.__scroller" });
    const { listeners } = await cdp.send("DOMDebugger.getEventListeners", { objectId: result.objectId });
    assert.deepEqual(listeners.map((l) => l.type), []);
    await page.close();
  });
});

describe("virtualisation", () => {
  test("a 3,000-block script keeps only the blocks near the viewport and the caret's block in the DOM", async () => {
    const lines = [];
    for (let i = 0; i < 3000; i++) lines.push([["heading", "action", "character", "dialogue"][i % 4], `line ${i}`]);
    const page = await open(lines);
    await caretIn(page, "line 0", 2);
    const first = await page.$$eval(".pl-editor > .pl-block", (els) => els.length);
    assert.ok(first > 10 && first < 200, `rendered ${first}`);
    const total = await page.evaluate(() => document.querySelector(".pl-editor").scrollHeight);
    assert.ok(total > 3000 * 20, `spacers give the full height (${total})`);
    await page.evaluate(() => {
      const s = document.querySelector(".pl-editor-scroller");
      s.scrollTop = s.scrollHeight;
    });
    await page.waitForFunction(() => [...document.querySelectorAll(".pl-editor > .pl-block")].some((b) => b.textContent === "line 2999"));
    const texts = (await blocksOnScreen(page)).map((b) => b.text);
    assert.ok(texts.includes("line 0"), "the block holding the caret stays");
    assert.ok(!texts.includes("line 1"), "blocks far from the viewport are gone");
    assert.ok(texts.length < 200);
    await page.close();
  });
});

describe("keys", () => {
  test("an editor shortcut runs its action once, and only while the editor has the focus", async () => {
    const page = await open([["action", "Mary"]]);
    await caretIn(page, "Mary", 2);
    await page.keyboard.press("Alt+4");
    await idle(page);
    // Sent once, marked as a shortcut so the core logs it; the browser typed nothing for it.
    assert.deepEqual((await received(page)).filter((o) => o.op === "action"), [{ op: "action", name: "formatCharacter", shortcut: true }]);
    assert.match((await blocksOnScreen(page))[0].cls, /pl-character/);
    assert.equal((await blocksOnScreen(page))[0].text, "Mary");
    await page.evaluate(() => document.querySelector(".pl-editor").blur());
    await page.keyboard.press("Alt+1");
    await idle(page);
    assert.equal((await received(page)).filter((o) => o.op === "action").length, 1);
    await page.close();
  });

  test("the completion menu shows the core's options and its keys go to the core", async () => {
    const page = await open([["character", ""]], { characters: ["MARY", "MARK", "JOHN"] });
    await page.focus(".pl-editor");
    await page.keyboard.type("m");
    await idle(page);
    assert.deepEqual(await page.$$eval(".pl-completion-item", (els) => els.map((e) => e.textContent)), ["MARY", "MARK"]);
    assert.equal(await page.textContent(".pl-completion-item.pl-highlighted"), "MARY");
    const menu = await page.$eval(".pl-completion", (el) => ({ top: el.getBoundingClientRect().top, weight: getComputedStyle(el.firstChild).fontWeight }));
    const line = await page.$eval(".pl-editor > .pl-block", (el) => el.getBoundingClientRect().bottom);
    assert.ok(menu.top >= line - 2, "placed below the caret");
    assert.equal(menu.weight, "500");
    await page.keyboard.press("ArrowDown");
    await idle(page);
    assert.equal(await page.textContent(".pl-completion-item.pl-highlighted"), "MARK");
    await page.keyboard.press("Enter");
    await idle(page);
    assert.equal((await blocksOnScreen(page))[0].text, "MARK");
    assert.equal(await page.isVisible(".pl-completion"), false);
    assert.equal((await blocksOnScreen(page)).length, 1, "Enter went to the menu, not to a new block");
    await page.close();
  });
});

describe("clipboard and drops", () => {
  test("pasted HTML goes to the core as the clipboard holds it, with the plain text as its fallback", async () => {
    const page = await open([["action", ""]]);
    await page.focus(".pl-editor");
    const html = '<p data-script-type="dialogue" style="color:red" class="x">Hi <b>there</b></p><div data-foo="1">plain</div>';
    await page.evaluate((markup) => {
      const data = new DataTransfer();
      data.setData("text/html", markup);
      data.setData("text/plain", "Hi there\nplain");
      document.querySelector(".pl-editor").dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    }, html);
    await idle(page);
    const paste = (await received(page)).find((o) => o.op === "paste");
    assert.deepEqual(paste, { op: "paste", html, text: "Hi there\nplain" });
    await page.close();
  });

  test("a paste the core takes a while over is announced until it has landed", async () => {
    const page = await open([["action", ""]]);
    await page.focus(".pl-editor");
    await page.evaluate(() => {
      window.harness.bridge.holding = true;
      const data = new DataTransfer();
      data.setData("text/plain", "a long paste");
      document.querySelector(".pl-editor").dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    });
    const status = page.locator(".pl-paste-progress");
    assert.equal(await status.isHidden(), true, "not at once");
    await page.waitForSelector('.pl-paste-progress[role="status"]:not([hidden])');
    assert.equal(await status.textContent(), "Pasting…");
    await page.evaluate(() => window.harness.bridge.release());
    await idle(page);
    await page.waitForSelector(".pl-paste-progress[hidden]", { state: "attached" });
    await page.close();
  });

  test("plain text pastes as text", async () => {
    const page = await open([["action", ""]]);
    await page.focus(".pl-editor");
    const ops = await page.evaluate(() => {
      const paste = (type, value) => {
        const data = new DataTransfer();
        data.setData(type, value);
        document.querySelector(".pl-editor").dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
      };
      paste("text/plain", "one\ttwo");
      return window.harness.app.editor.stream.whenIdle().then(() => window.harness.core.received.filter((o) => o.op === "paste"));
    });
    assert.deepEqual(ops, [{ op: "paste", text: "one\ttwo" }]);
    await page.close();
  });

  test("drops onto the editor are refused", async () => {
    const page = await open([["action", "text"]]);
    const refused = await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData("text/plain", "dropped");
      const event = new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true });
      document.querySelector(".pl-editor .pl-block").dispatchEvent(event);
      return event.defaultPrevented;
    });
    assert.equal(refused, true);
    assert.equal((await blocksOnScreen(page))[0].text, "text");
    await page.close();
  });
});

describe("display modes and the formatting bar", () => {
  test("focus mode dims every element but the one holding the caret", async () => {
    const page = await open([["action", "one"], ["action", "two"], ["action", "three"]]);
    await caretIn(page, "two", 1);
    await idle(page);
    await page.evaluate(() => window.harness.app.stores.apply("UIStore", { focusModeEnabled: true }));
    const opacities = () => page.$$eval(".pl-editor > .pl-block", (els) => els.map((e) => getComputedStyle(e).opacity).join());
    // The opacity eases over 0.2 s: wait for it to arrive instead of sleeping.
    await page.waitForFunction(() => [...document.querySelectorAll(".pl-editor > .pl-block")].map((e) => getComputedStyle(e).opacity).join() === "0.4,1,0.4");
    assert.equal(await opacities(), "0.4,1,0.4");
    assert.equal(await page.$eval(".pl-editor > .pl-block", (e) => getComputedStyle(e).transitionDuration), "0.2s");
    await page.evaluate(() => window.harness.app.stores.apply("UIStore", { focusModeEnabled: false }));
    await page.waitForFunction(() => [...document.querySelectorAll(".pl-editor > .pl-block")].every((e) => getComputedStyle(e).opacity === "1"));
    await page.close();
  });

  test("the drawn caret sits at the caret while focused and collapsed, centred on an empty centred line", async () => {
    const page = await open([["action", "Some action"], ["character", ""]]);
    await caretIn(page, "Some action", 4);
    const caret = await page.$eval(".pl-caret", (el) => ({ hidden: el.hidden, width: el.getBoundingClientRect().width, x: el.getBoundingClientRect().left }));
    assert.equal(caret.hidden, false);
    assert.equal(caret.width, 2);
    const expected = await page.evaluate(() => {
      const r = document.createRange();
      const t = document.querySelector(".pl-editor .pl-run").firstChild;
      r.setStart(t, 4);
      return r.getBoundingClientRect().left;
    });
    assert.ok(Math.abs(caret.x - expected) < 1.5, `${caret.x} vs ${expected}`);
    await caretIn(page, "", 0);
    const empty = await page.evaluate(() => {
      const caret = document.querySelector(".pl-caret").getBoundingClientRect();
      const block = document.querySelectorAll(".pl-editor > .pl-block")[1].getBoundingClientRect();
      return { centre: caret.left, middle: (block.left + block.right) / 2, height: caret.height };
    });
    assert.ok(Math.abs(empty.centre - empty.middle) < 1.5, JSON.stringify(empty));
    assert.ok(Math.abs(empty.height - 16 * 1.2) < 0.5);
    await page.evaluate(() => document.querySelector(".pl-editor").blur());
    await page.waitForFunction(() => document.querySelector(".pl-caret").hidden);
    await page.close();
  });

  test("the bar lights the caret's element type, sets types and shows bindings; labels hide at 1200 px", async () => {
    const page = await open([["dialogue", "Hello"]]);
    await caretIn(page, "Hello", 2);
    await page.click('.pl-bar-button[data-id="character"]');
    await idle(page);
    assert.deepEqual((await received(page)).at(-1), { op: "setScriptType", type: "character" });
    assert.deepEqual(await page.$$eval(".pl-bar-button.pl-lit", (els) => els.map((e) => e.dataset.id)), ["character"]);
    // A press closes a tooltip until the pointer comes back over the button.
    await page.mouse.move(0, 0);
    await page.hover('.pl-bar-button[data-id="character"]');
    assert.equal(await page.getByRole("tooltip").textContent(), "CharacterAlt+4");
    assert.equal(await page.getAttribute('.pl-bar-button[data-id="increaseFontSize"]', "aria-label"), "Increase Font Size (16px)");
    assert.equal(await page.isVisible('.pl-bar-button[data-id="character"] .pl-bar-label'), true);
    await page.setViewportSize({ width: 1200, height: 800 });
    assert.equal(await page.isVisible('.pl-bar-button[data-id="character"] .pl-bar-label'), false);
    // The editor keeps the focus after a click on the bar.
    assert.equal(await page.evaluate(() => document.activeElement === document.querySelector(".pl-editor")), true);
    await page.close();
  });
});
