// Turning the clipboard into a paste operation. The core converts pasted HTML into blocks (and
// finds the private form of content copied from an editor of the program in it); the page only
// hands over what the clipboard holds, with the plain text as the core's fallback.

import type { EditorOp } from "./protocol";

export const PRIVATE_ATTRIBUTE = "data-penlore-clipboard";

export interface ClipboardLike {
  getData(type: string): string;
}

/** The paste operation for what the clipboard holds. */
export function pasteOperation(data: ClipboardLike, lastCopy: { private: string; text: string } | null): EditorOp | null {
  const html = data.getData("text/html");
  const text = data.getData("text/plain");
  if (html && html.trim()) return text ? { op: "paste", html, text } : { op: "paste", html };
  // The system clipboard could not be written at the copy: the page's own copy stands in for it.
  if (lastCopy && text === lastCopy.text && lastCopy.private) return { op: "paste", private: lastCopy.private, text };
  if (text) return { op: "paste", text };
  return null;
}

/** HTML for the system clipboard that carries the private form for another editor of the program. */
export function clipboardHtml(html: string, privateForm: string): string {
  const escaped = privateForm.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
  return `<div ${PRIVATE_ATTRIBUTE}="${escaped}">${html}</div>`;
}
