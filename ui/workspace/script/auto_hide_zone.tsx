// A bar that hides itself unless the toolbars are locked: it sits in a hover zone at its edge of
// the editor panel, appears when the pointer enters or the keyboard focus comes into it, and
// disappears a while after both have left, staying while a menu opened from it keeps the
// toolbar held. Focus left on a button by the pointer (a menu chosen from with the mouse hands
// the focus back to its button) does not hold the bar; a key pressed there does.

import { useEffect, useMemo, useRef, useState, type FocusEvent, type ReactNode } from "react";
import { DelayedWrite } from "../layout/delayed_write";
import { useStoreField } from "../use_store_field";

export const HIDE_DELAY_MS = 500;

// Whether the last input was a key rather than a pointer press. The browser's :focus-visible
// cannot tell: the focus a menu hands back to its button after a mouse choice counts as visible.
let keyboardLast = false;
if (typeof document !== "undefined") {
  document.addEventListener("keydown", () => { keyboardLast = true; }, true);
  document.addEventListener("pointerdown", () => { keyboardLast = false; }, true);
}

export function AutoHideZone({ edge, alwaysVisible, children }: { edge: "top" | "bottom"; alwaysVisible: boolean; children: ReactNode }) {
  const locked = useStoreField<boolean>("UIStore", "lockScriptToolbar") !== false;
  const held = useStoreField<boolean>("UIStore", "isToolbarLocked") === true;
  const [pointerInside, setPointerInside] = useState(false);
  const [focusInside, setFocusInside] = useState(false);
  const [shown, setShown] = useState(false);
  const hide = useMemo(() => new DelayedWrite<boolean>(setShown, HIDE_DELAY_MS), []);
  useEffect(() => () => hide.cancel(), [hide]);
  // Where the pointer is, by the page's own tree: React's enter and leave count a menu portalled
  // out of the bar as inside it, and miss the leave when that menu closes under the pointer.
  const zone = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const over = (event: PointerEvent) => setPointerInside(event.target instanceof Node && zone.current?.contains(event.target) === true);
    const out = (event: PointerEvent) => { if (event.relatedTarget === null) setPointerInside(false); };
    document.addEventListener("pointerover", over, true);
    document.addEventListener("pointerout", out, true);
    return () => {
      document.removeEventListener("pointerover", over, true);
      document.removeEventListener("pointerout", out, true);
    };
  }, []);
  useEffect(() => {
    if (pointerInside || focusInside) {
      hide.cancel();
      setShown(true);
    } else {
      hide.change(false);
    }
  }, [pointerInside, focusInside, hide]);
  // The zone follows the pointer and the focus also while the bar is locked, so that it is
  // right at once when the bar is unlocked.
  const auto = !locked && !alwaysVisible;
  const leavesZone = (event: FocusEvent<HTMLDivElement>) => !(event.relatedTarget instanceof Node && event.currentTarget.contains(event.relatedTarget));
  return (
    <div ref={zone} className={`pl-bar-zone pl-bar-zone-${edge}${auto ? " pl-bar-zone-auto" : ""}`} data-visible={(auto && (shown || held)) || undefined}
      onFocus={() => keyboardLast && setFocusInside(true)}
      onKeyDown={() => setFocusInside(true)}
      onBlur={(event) => leavesZone(event) && setFocusInside(false)}>
      {children}
    </div>
  );
}
