// The open script's first screen as the host wrote it into the page (see
// workspace/first_screen.h): the blocks around the caret, the editor's vocabulary and the UI
// store's values, read before the page has spoken to the core.

import type { KeyedBlock, Selection } from "../editor/protocol";

export interface FirstScreen {
  scriptId: string;
  version: number;
  blocks: KeyedBlock[];
  selection: Selection;
  definitions: unknown;
  UIStore: Record<string, unknown>;
}

/** The page's first screen, taken out of the page; null when the page holds none or a broken one. */
export function takeFirstScreen(doc: Document): FirstScreen | null {
  const element = doc.getElementById("pl-first-screen");
  if (!element) return null;
  element.remove();
  try {
    const value = JSON.parse(element.textContent ?? "") as Partial<FirstScreen> | null;
    if (!value || typeof value.scriptId !== "string" || !Array.isArray(value.blocks)) return null;
    return {
      scriptId: value.scriptId,
      version: typeof value.version === "number" ? value.version : 0,
      blocks: value.blocks,
      selection: value.selection ?? null,
      definitions: value.definitions ?? null,
      UIStore: value.UIStore && typeof value.UIStore === "object" ? value.UIStore : {},
    };
  } catch (error) {
    console.error("[Init] Unreadable first screen:", error);
    return null;
  }
}

/** Only a selection inside the blocks shown; the rest of the document is not there yet. */
export function selectionWithin(selection: Selection, blocks: readonly KeyedBlock[]): Selection {
  if (!selection) return null;
  const keys = new Set(blocks.map((b) => b.key));
  if ("node" in selection) return keys.has(selection.node) ? selection : null;
  return keys.has(selection.anchor.key) && keys.has(selection.focus.key) ? selection : null;
}
