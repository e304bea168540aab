// Where the keyboard focus goes after a trash action removed what held it: the first of the
// given places that is on screen (the restored script's row in the tree, the next row of the
// trash list, the list's empty state). It waits for the views to draw the core's change and for
// a closing dialog to hand its focus back, then keeps the place focused.

import { scriptKey } from "../tree/tree_keys";

export type FocusPlace = { kind: "treeScript"; id: string } | { kind: "trashRow"; id: string } | { kind: "trashEmpty" };

function elementOf(place: FocusPlace): HTMLElement | null {
  switch (place.kind) {
    case "treeScript":
      return document.querySelector<HTMLElement>(`[role=treegrid] [role=row][data-key="${CSS.escape(scriptKey(place.id))}"]`);
    case "trashRow":
      return document.querySelector<HTMLElement>(`[data-trash-row="${CSS.escape(place.id)}"]`)?.closest<HTMLElement>("[role=row]") ?? null;
    case "trashEmpty":
      return document.querySelector<HTMLElement>("[data-trash-empty]");
  }
}

/** The row after `id` in `ids`, else the one before it, else none. */
export function neighbourOf(ids: string[], id: string): string | null {
  const at = ids.indexOf(id);
  if (at < 0) return null;
  return ids[at + 1] ?? ids[at - 1] ?? null;
}

const FRAMES = 90;
const STEADY_FRAMES = 3;
// How long the first place is waited for before the others are taken (the tree draws a
// restored script a few frames after the list lost it).
const FIRST_PLACE_FRAMES = 30;

export function focusFirstShown(places: FocusPlace[]): void {
  let frame = 0;
  let steady = 0;
  let placed: HTMLElement | null = null;
  const step = () => {
    if (++frame > FRAMES) return;
    // Once placed, a focus the writer (or the view) has moved on from it to another control
    // stays there; only a focus dropped on the page's body is taken back.
    const active = document.activeElement;
    if (placed && active !== placed && active && active !== document.body) return;
    // A modal dialog that is closing hands its focus back first (toasts are dialogs too, but not modal).
    const modalOpen = document.querySelector(".pl-modal-overlay") !== null;
    const candidates = frame <= FIRST_PLACE_FRAMES ? places.slice(0, 1) : places;
    const target = modalOpen ? null : candidates.map(elementOf).find((el): el is HTMLElement => el !== null && el.isConnected && el.getClientRects().length > 0) ?? null;
    if (target) {
      if (active === target) steady++;
      else {
        steady = 0;
        target.focus();
        placed = target;
      }
      if (steady >= STEADY_FRAMES) return;
    }
    requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
}
