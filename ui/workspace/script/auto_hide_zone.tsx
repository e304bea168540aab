// A bar that hides itself unless the toolbars are locked: it sits in a hover zone at its edge of
// the editor panel, appears when the pointer enters or the keyboard focus comes into it, and
// disappears a while after both have left, staying while a menu opened from it keeps the
// toolbar held.

import { useEffect, useMemo, useState, type FocusEvent, type ReactNode } from "react";
import { DelayedWrite } from "../layout/delayed_write";
import { useStoreField } from "../use_store_field";

export const HIDE_DELAY_MS = 500;

export function AutoHideZone({ edge, alwaysVisible, children }: { edge: "top" | "bottom"; alwaysVisible: boolean; children: ReactNode }) {
  const locked = useStoreField<boolean>("UIStore", "lockScriptToolbar") !== false;
  const held = useStoreField<boolean>("UIStore", "isToolbarLocked") === true;
  const [pointerInside, setPointerInside] = useState(false);
  const [focusInside, setFocusInside] = useState(false);
  const [shown, setShown] = useState(false);
  const hide = useMemo(() => new DelayedWrite<boolean>(setShown, HIDE_DELAY_MS), []);
  useEffect(() => () => hide.cancel(), [hide]);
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
    <div className={`pl-bar-zone pl-bar-zone-${edge}${auto ? " pl-bar-zone-auto" : ""}`} data-visible={(auto && (shown || held)) || undefined}
      onPointerEnter={() => setPointerInside(true)} onPointerLeave={() => setPointerInside(false)}
      onFocus={() => setFocusInside(true)} onBlur={(event) => leavesZone(event) && setFocusInside(false)}>
      {children}
    </div>
  );
}
