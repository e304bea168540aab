// Messages the core sends for the interface to show (toasts, window titles, errors) carry no text
// of their own: a message is a list of segments, each a catalogue key ("group.dotted.path") or a
// literal text (a name, a server's error text, a separator), joined in the current language.

import { currentCatalogue, lookupText, type CatalogueTree } from "./catalogue";

export type MessageSegment = { key: string } | { text: string };
export type Message = MessageSegment[];

/** The key's text in `catalogue`, or the key itself when the catalogue has none. */
export function keyText(key: string, catalogue: CatalogueTree): string {
  const dot = key.indexOf(".");
  if (dot <= 0) return key;
  return lookupText(catalogue, key.slice(0, dot), key.slice(dot + 1)) ?? key;
}

/**
 * The message as one text. A plain string passes through; segments that are neither a key nor a
 * text are skipped, so a malformed message shows what it can instead of failing.
 */
export function renderMessage(message: unknown, catalogue: CatalogueTree = currentCatalogue()): string {
  if (typeof message === "string") return message;
  if (!Array.isArray(message)) return "";
  let out = "";
  for (const segment of message) {
    if (!segment || typeof segment !== "object") continue;
    const { key, text } = segment as { key?: unknown; text?: unknown };
    if (typeof key === "string") out += keyText(key, catalogue);
    else if (typeof text === "string") out += text;
  }
  return out;
}
