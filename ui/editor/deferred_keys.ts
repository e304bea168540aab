// Key presses that must wait until the page shows the core's document. A selection key (Shift+
// Left, Down, End, ...) is carried out by the browser on the DOM; while operations the DOM does
// not show yet are on their way (Enter, typing at a run's edge), it would move over text that is
// not there. Such a press waits, and so does every press after it, in order, until the answers
// have been drawn; then the moves are made on the DOM (Selection.modify) and the rest replayed.

export interface DeferredPress {
  key: string;
  code?: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
}

export interface SelectionMove {
  alter: "move" | "extend";
  direction: "backward" | "forward";
  granularity: "character" | "word" | "line" | "lineboundary";
}

/** The browser's own selection movement a press makes, if it is one. */
export function selectionMoveOf(press: DeferredPress): SelectionMove | null {
  const alter = press.shiftKey ? "extend" : "move";
  const word = press.ctrlKey || press.altKey;
  if (press.metaKey) return null;
  switch (press.key) {
    case "ArrowLeft":
      return { alter, direction: "backward", granularity: word ? "word" : "character" };
    case "ArrowRight":
      return { alter, direction: "forward", granularity: word ? "word" : "character" };
    case "ArrowUp":
      return word ? null : { alter, direction: "backward", granularity: "line" };
    case "ArrowDown":
      return word ? null : { alter, direction: "forward", granularity: "line" };
    case "Home":
      return press.ctrlKey ? null : { alter, direction: "backward", granularity: "lineboundary" };
    case "End":
      return press.ctrlKey ? null : { alter, direction: "forward", granularity: "lineboundary" };
    default:
      return null;
  }
}

/**
 * Whether a press can wait: clipboard shortcuts cannot (their events only come from the press
 * itself), nor can lone modifiers and keys the editor does not act on.
 */
export function canDefer(press: DeferredPress): boolean {
  const primary = press.ctrlKey || press.metaKey;
  if (primary && ["c", "v", "x"].includes(press.key.toLowerCase())) return false;
  if (["Shift", "Control", "Alt", "Meta", "CapsLock", "Dead", "Unidentified", "Process"].includes(press.key)) return false;
  return true;
}

export function snapshotPress(e: KeyboardEvent): DeferredPress {
  return { key: e.key, code: e.code, shiftKey: e.shiftKey, ctrlKey: e.ctrlKey, altKey: e.altKey, metaKey: e.metaKey };
}
