// Turning the clipboard into a paste operation. Content copied from an editor of the program
// carries its private form in a marker attribute; other HTML is cleaned (formatting attributes
// dropped, paragraphs forced to action) and converted to stored-form blocks; else plain text.

import type { EditorOp, StoredBlock, StoredRun } from "./protocol";

export const PRIVATE_ATTRIBUTE = "data-penlore-clipboard";
const TEXT_MARKER_ATTRIBUTE = "data-penlore-text";
const DROPPED_ATTRIBUTES = new Set(["style", "class", "color", "face", "size", "bgcolor"]);
const BLOCK_ELEMENTS = new Set([
  "ADDRESS", "ARTICLE", "ASIDE", "BLOCKQUOTE", "DD", "DIV", "DL", "DT", "FIGCAPTION", "FIGURE", "FOOTER",
  "H1", "H2", "H3", "H4", "H5", "H6", "HEADER", "LI", "MAIN", "NAV", "OL", "PRE", "SECTION", "TABLE", "TR", "UL",
]);
const SKIPPED_ELEMENTS = new Set(["SCRIPT", "STYLE", "TEMPLATE", "NOSCRIPT", "HEAD", "TITLE", "META", "LINK"]);

/** Removes formatting attributes and forces every paragraph to the action type. */
export function cleanPastedHtml(body: HTMLElement): void {
  for (const el of Array.from(body.querySelectorAll("*"))) {
    for (const attr of Array.from(el.attributes)) {
      const name = attr.name.toLowerCase();
      if (DROPPED_ATTRIBUTES.has(name) || (name.startsWith("data-") && name !== "data-script-type" && name !== TEXT_MARKER_ATTRIBUTE)) {
        el.removeAttribute(attr.name);
      }
    }
    if (el.tagName === "P") el.setAttribute("data-script-type", "action");
  }
}

function textRun(text: string, format: number): StoredRun {
  return { detail: 0, format, mode: "normal", style: "", text, type: "text", version: 1 };
}

function formatOf(el: Element): number {
  switch (el.tagName) {
    case "B":
    case "STRONG":
      return 1;
    case "I":
    case "EM":
      return 2;
    case "U":
    case "INS":
      return 8;
    default:
      return 0;
  }
}

function elementBlock(type: "script-paragraph" | "paragraph"): StoredBlock {
  const block: StoredBlock = { children: [], direction: null, format: "", indent: 0, type, version: 1 };
  if (type === "script-paragraph") block.scriptType = "action";
  return block;
}

/** Converts cleaned HTML into blocks: paragraphs become action elements, the rest plain paragraphs. */
export function htmlToBlocks(body: HTMLElement): StoredBlock[] {
  const blocks: StoredBlock[] = [];
  let open: StoredBlock | null = null;
  const current = (): StoredBlock => {
    if (!open) {
      open = elementBlock("paragraph");
      blocks.push(open);
    }
    return open;
  };
  const close = () => {
    open = null;
  };
  const addText = (text: string, format: number) => {
    const normal = text.replace(/[\r\n]+/g, " ").replace(/\u00a0/g, " ");
    if (!normal) return;
    const target = current();
    const runs = target.children!;
    const last = runs[runs.length - 1];
    if (last && last.type === "text" && last.format === format) last.text += normal;
    else runs.push(textRun(normal, format));
  };
  const walk = (node: Node, format: number) => {
    if (node.nodeType === Node.TEXT_NODE) {
      const text = node.textContent ?? "";
      if (open || text.trim()) addText(open ? text : text.trimStart(), format);
      return;
    }
    if (!(node instanceof Element) || SKIPPED_ELEMENTS.has(node.tagName)) return;
    if (node.tagName === "BR") {
      current().children!.push({ type: "linebreak", version: 1 });
      return;
    }
    if (node.tagName === "P") {
      close();
      open = elementBlock("script-paragraph");
      blocks.push(open);
      for (const child of Array.from(node.childNodes)) walk(child, format);
      close();
      return;
    }
    const isBlock = BLOCK_ELEMENTS.has(node.tagName);
    if (isBlock) close();
    const f = format | formatOf(node);
    for (const child of Array.from(node.childNodes)) walk(child, f);
    if (isBlock) close();
  };
  for (const child of Array.from(body.childNodes)) walk(child, 0);
  for (const block of blocks) {
    const runs = block.children!;
    const last = runs[runs.length - 1];
    if (last && last.type === "text") last.text = last.text!.trimEnd();
    block.children = runs.filter((r) => r.type !== "text" || r.text);
  }
  return blocks.filter((b) => b.type === "script-paragraph" || (b.children?.length ?? 0) > 0);
}

export interface ClipboardLike {
  getData(type: string): string;
}

/** The paste operation for what the clipboard holds. */
export function pasteOperation(data: ClipboardLike, lastCopy: { private: string; text: string } | null): EditorOp | null {
  const html = data.getData("text/html");
  const text = data.getData("text/plain");
  if (html && html.trim()) {
    const doc = new DOMParser().parseFromString(html, "text/html");
    const marked = doc.querySelector(`[${PRIVATE_ATTRIBUTE}]`);
    const privateForm = marked?.getAttribute(PRIVATE_ATTRIBUTE);
    // The plain text goes along: the core falls back to it when a form cannot be pasted.
    if (privateForm) return text ? { op: "paste", private: privateForm, text } : { op: "paste", private: privateForm };
    if (doc.body.textContent?.trim() || doc.body.querySelector("p,br")) {
      try {
        cleanPastedHtml(doc.body);
        const blocks = htmlToBlocks(doc.body);
        if (blocks.length) return text ? { op: "paste", html: blocks, text } : { op: "paste", html: blocks };
      } catch (error) {
        console.error("Error cleaning pasted content:", error);
      }
    }
  }
  if (lastCopy && text === lastCopy.text && lastCopy.private) return { op: "paste", private: lastCopy.private, text };
  if (text) return { op: "paste", text };
  return null;
}

/** HTML for the system clipboard that carries the private form for another editor of the program. */
export function clipboardHtml(html: string, privateForm: string): string {
  const escaped = privateForm.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
  return `<div ${PRIVATE_ATTRIBUTE}="${escaped}">${html}</div>`;
}
