// A bar that hides itself unless the toolbars are locked: it sits in a hover zone at its edge of
// the editor panel, appears when the pointer enters and disappears a while after it leaves,
// staying while a menu opened from it keeps the toolbar held.

import { useEffect, useMemo, useState, type ReactNode } from "react";
import { DelayedWrite } from "../layout/delayed_write";
import { useStoreField } from "../use_store_field";

export const HIDE_DELAY_MS = 500;

export function AutoHideZone({ edge, alwaysVisible, children }: { edge: "top" | "bottom"; alwaysVisible: boolean; children: ReactNode }) {
  const locked = useStoreField<boolean>("UIStore", "lockScriptToolbar") !== false;
  const held = useStoreField<boolean>("UIStore", "isToolbarLocked") === true;
  const [hovered, setHovered] = useState(false);
  const hide = useMemo(() => new DelayedWrite<boolean>(setHovered, HIDE_DELAY_MS), []);
  useEffect(() => () => hide.cancel(), [hide]);
  if (locked || alwaysVisible) return <div className={`pl-bar-zone pl-bar-zone-${edge}`}>{children}</div>;
  const visible = hovered || held;
  return (
    <div className={`pl-bar-zone pl-bar-zone-${edge} pl-bar-zone-auto`} data-visible={visible || undefined}
      onPointerEnter={() => { hide.cancel(); setHovered(true); }} onPointerLeave={() => hide.change(false)}
      onFocus={() => { hide.cancel(); setHovered(true); }}>
      {children}
    </div>
  );
}
