// F6 and Shift+F6 move the keyboard focus from region to region of the workspace (the main
// sidebar, the toolbars, the editor), as desktop applications do, so no region is a trap. A
// region is an element marked `data-pl-region`, in the page's order; hidden ones are passed over.

import { useEffect } from "react";
import { useServices } from "./services";

const FOCUSABLE = 'button:not([disabled]), [href], input:not([disabled]), select, textarea, [contenteditable="true"], [tabindex]:not([tabindex="-1"])';

function visible(el: HTMLElement): boolean {
  return el.getClientRects().length > 0 && !el.closest("[hidden]");
}

export function regionsIn(doc: Document): HTMLElement[] {
  return Array.from(doc.querySelectorAll<HTMLElement>("[data-pl-region]")).filter(
    // A region inside another is part of it (the toolbar's groups).
    (el) => visible(el) && !el.parentElement?.closest("[data-pl-region]"),
  );
}

/** The region after (or before) the one holding `active`; the first (or last) from outside all. */
export function nextRegion(regions: HTMLElement[], active: Element | null, backwards: boolean): HTMLElement | null {
  if (regions.length === 0) return null;
  const current = regions.findIndex((r) => active !== null && r.contains(active));
  const step = backwards ? -1 : 1;
  const from = current < 0 ? (backwards ? 0 : -1) : current;
  return regions[(from + step + regions.length) % regions.length];
}

/**
 * Moves the focus into `region`: through its own focus function when it has one (the editor keeps
 * its selection), else to its first control, else to the region itself.
 */
function focusRegion(region: HTMLElement, focusers: Record<string, () => void>): void {
  const own = focusers[region.dataset.plRegion ?? ""];
  if (own) return own();
  const target = Array.from(region.querySelectorAll<HTMLElement>(FOCUSABLE)).find(visible);
  if (target) return target.focus();
  if (!region.hasAttribute("tabindex")) region.tabIndex = -1;
  region.focus();
}

export function installRegionKeys(win: Window, focusers: Record<string, () => void>): () => void {
  const onKey = (e: KeyboardEvent) => {
    if (e.key !== "F6" || e.ctrlKey || e.altKey || e.metaKey) return;
    const region = nextRegion(regionsIn(win.document), win.document.activeElement, e.shiftKey);
    if (!region) return;
    e.preventDefault();
    e.stopPropagation();
    focusRegion(region, focusers);
  };
  win.addEventListener("keydown", onKey, true);
  return () => win.removeEventListener("keydown", onKey, true);
}

/** Installs F6 for the layout that is shown. */
export function useRegionKeys(): void {
  const { editorCommands } = useServices();
  useEffect(() => installRegionKeys(window, { editor: () => editorCommands.focus() }), [editorCommands]);
}
