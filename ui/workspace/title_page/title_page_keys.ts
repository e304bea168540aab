// Which panel operation a key press means. The bar is a button: Enter and Space press it (the
// browser's own activation, one click), and Down toggles it too; Down anywhere else in the panel's
// area expands a collapsed panel; Escape collapses an expanded panel from anywhere but one of its
// own fields, whose key presses are theirs alone.

export interface TitlePageKeyPress {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  /** Another handler already took the press (the editor's completion list, a dialog). */
  defaultPrevented: boolean;
  isComposing: boolean;
}

/** Where the press happened: the bar, one of the fields, elsewhere in the panel, or outside it. */
export type TitlePageKeyPlace = "bar" | "field" | "panel" | "outside";

export type TitlePageKeyAction = "toggle" | "expand" | "collapse" | null;

export function titlePageKeyAction(press: TitlePageKeyPress, place: TitlePageKeyPlace, collapsed: boolean): TitlePageKeyAction {
  if (press.defaultPrevented || press.isComposing || place === "field") return null;
  if (press.ctrlKey || press.altKey || press.metaKey || press.shiftKey) return null;
  if (place === "bar" && press.key === "ArrowDown") return "toggle";
  if (place === "panel" && press.key === "ArrowDown" && collapsed) return "expand";
  if (press.key === "Escape" && !collapsed) return "collapse";
  return null;
}
