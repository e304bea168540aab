// Messages the core sends for the interface to show (toasts, window titles, errors) carry no text
// of their own: a message is a list of segments, each a catalogue key ("group.dotted.path") or a
// literal text (a name, a server's error text, a separator), joined in the current language.

import { currentCatalogue, currentLanguage, fillIn, lookupText, type CatalogueTree } from "./catalogue";

/** A key's text may hold values ("{size} MB"), given with it; numbers are written in the language's way. */
export type MessageValues = Readonly<Record<string, string | number>>;
export type MessageSegment = { key: string; values?: MessageValues } | { text: string };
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
    const { key, text, values } = segment as { key?: unknown; text?: unknown; values?: unknown };
    if (typeof key === "string") out += withValues(keyText(key, catalogue), values);
    else if (typeof text === "string") out += text;
  }
  return out;
}

function withValues(text: string, values: unknown): string {
  if (!values || typeof values !== "object") return text;
  const format = new Intl.NumberFormat(currentLanguage(), { maximumFractionDigits: 1 });
  const written: Record<string, string> = {};
  for (const [name, value] of Object.entries(values as Record<string, unknown>)) {
    if (typeof value === "number") written[name] = format.format(value);
    else if (typeof value === "string") written[name] = value;
  }
  return fillIn(text, written);
}
