// What the web-mode editor shows, compared with the core's document.

export { openEditor } from "./web_page.mjs";

/** The blocks on screen: their element type and text. */
export const onScreen = (page) =>
  page.$$eval(".pl-editor > .pl-block", (els) => els.map((el) => ({ type: (el.className.match(/pl-script pl-(\w+)/) ?? [])[1], text: el.textContent })));

/**
 * Once the editor is idle, every difference between the page and the core's snapshot: version,
 * block keys, texts, element types and the selection. Empty when they agree.
 */
export function editorMismatch(page) {
  return page.evaluate(async () => {
    const editor = window.__penloreEditor;
    await editor.whenIdle();
    const snapshot = await editor.stream.transport.snapshot();
    const text = (block) => (block.children ?? []).map((r) => (r.type === "linebreak" ? "\n" : r.type === "tab" ? "\t" : r.text ?? "")).join("");
    const problems = [];
    if (snapshot.version !== editor.stream.appliedVersion) problems.push(`version ${editor.stream.appliedVersion} vs ${snapshot.version}`);
    if (snapshot.blocks.length !== editor.view.blockCount) problems.push(`${editor.view.blockCount} blocks vs ${snapshot.blocks.length}`);
    snapshot.blocks.forEach(({ key, block }, i) => {
      if (editor.view.keyAt(i) !== key) problems.push(`block ${i}: key ${editor.view.keyAt(i)} vs ${key}`);
      const el = editor.view.element(key);
      if (!el) return;
      const shown = [...el.childNodes].map((n) => (n.nodeName === "BR" ? (n.classList.contains("pl-filler") ? "" : "\n") : n.textContent)).join("");
      if (shown !== text(block)) problems.push(`block ${key}: shows ${JSON.stringify(shown)}, core has ${JSON.stringify(text(block))}`);
      const type = block.type === "script-paragraph" ? `pl-${block.scriptType}` : `pl-${block.type}`;
      if (!el.classList.contains(type) && block.type !== "paragraph") problems.push(`block ${key}: classes ${el.className}, core type ${type}`);
    });
    const sel = snapshot.selection;
    const mine = editor.view.currentSelection;
    if (JSON.stringify(sel) !== JSON.stringify(mine)) problems.push(`selection ${JSON.stringify(mine)} vs ${JSON.stringify(sel)}`);
    return problems;
  });
}
