// Dragging a tree row with the pointer: pressed on a row (or its drag button), it becomes a drag
// once the pointer has moved 8 px, and the core is asked then where the row can be dropped; the
// row under the pointer is the drop target when it is one of those, Escape gives the drag up, and
// the click that ends a drag chooses nothing. A release before the core's answer drops on the row
// under the pointer, and the core decides.

import { useCallback, useRef, useState, type MutableRefObject, type PointerEvent as ReactPointerEvent, type RefObject } from "react";
import { dragStarted } from "../drag_gesture";
import type { DropPlace, DropPosition, NodeKey } from "./tree_keys";
import type { TreeRowData } from "./tree_rows";

export interface PointerDrag {
  row: TreeRowData;
  startX: number;
  startY: number;
  pointerId: number;
  active: boolean;
  x: number;
  y: number;
  target: { key: NodeKey; position: DropPosition } | null;
  /** Whether the pointer is over the tree. */
  over: boolean;
}

export interface DropRules {
  /** The core's places where dropping `dragged` moves something, in screen order: rows to drop
   * on for a pointer; for the keyboard, gaps between rows of one kind and rows of another kind. */
  dropPlaces(dragged: NodeKey, keyboard: boolean): Promise<DropPlace[]>;
  /** Asks the core to make the drop; resolves once it has answered, to the row to focus when the
   * dropped row is not shown (its new parent, closed). */
  onDrop(dragged: NodeKey, target: NodeKey, position: DropPosition): Promise<NodeKey | null>;
}

/** Whether `target` is one of the row's own controls (which a press on does not drag or choose). */
export const isButtonTarget = (target: EventTarget | null, row: HTMLElement) => {
  const button = (target as HTMLElement | null)?.closest?.("button, [role=button], a, input");
  return !!button && row.contains(button) && button !== row;
};

export function usePointerDrag(tree: RefObject<HTMLElement | null>, rules: MutableRefObject<DropRules>) {
  const [drag, setDrag] = useState<PointerDrag | null>(null);
  const state = useRef<PointerDrag | null>(null);
  const suppressClick = useRef(false);

  const start = useCallback((row: TreeRowData, e: ReactPointerEvent) => {
    if (e.button !== 0 || !e.isPrimary) return;
    const pressed = e.target as HTMLElement;
    if (isButtonTarget(pressed, e.currentTarget as HTMLElement) && !pressed.closest(".pl-tree-drag")) return;
    state.current = { row, startX: e.clientX, startY: e.clientY, pointerId: e.pointerId, active: false, x: e.clientX, y: e.clientY, target: null, over: true };
    // The rows the core allows dropping on; null until it has answered.
    let allowed: Set<NodeKey> | null = null;
    const hit = (x: number, y: number, dragged: NodeKey, releasing = false): Pick<PointerDrag, "target" | "over"> => {
      const under = document.elementFromPoint(x, y);
      const over = !!under && !!tree.current?.contains(under);
      const el = under?.closest<HTMLElement>("[role=row][data-key]");
      if (!el || !over) return { target: null, over };
      const key = el.dataset.key!;
      const droppable = allowed ? allowed.has(key) : releasing && key !== dragged;
      return { target: droppable ? { key, position: "on" } : null, over };
    };
    const move = (event: PointerEvent) => {
      const now = state.current;
      if (!now || event.pointerId !== now.pointerId) return;
      if (!now.active && !dragStarted(now.startX, now.startY, event.clientX, event.clientY)) return;
      event.preventDefault();
      if (!now.active) {
        void rules.current.dropPlaces(now.row.key, false).then((places) => {
          allowed = new Set(places.filter((p) => p.position === "on").map((p) => p.target));
          const current = state.current;
          if (current?.active) {
            const next = { ...current, ...hit(current.x, current.y, current.row.key) };
            state.current = next;
            setDrag(next);
          }
        }, (error: unknown) => console.error("[Tree] Reading the drop places failed:", error));
      }
      const next = { ...now, active: true, x: event.clientX, y: event.clientY, ...hit(event.clientX, event.clientY, now.row.key) };
      state.current = next;
      document.documentElement.classList.add("pl-grabbing");
      setDrag(next);
    };
    const finish = (event: PointerEvent, drop: boolean) => {
      const now = state.current;
      if (!now || event.pointerId !== now.pointerId) return;
      window.removeEventListener("pointermove", move, true);
      window.removeEventListener("pointerup", up, true);
      window.removeEventListener("pointercancel", cancel, true);
      window.removeEventListener("keydown", escape, true);
      state.current = null;
      document.documentElement.classList.remove("pl-grabbing");
      if (!now.active) return;
      setDrag(null);
      suppressClick.current = true;
      setTimeout(() => { suppressClick.current = false; }, 0);
      const target = drop ? hit(event.clientX, event.clientY, now.row.key, true).target : null;
      if (target) void rules.current.onDrop(now.row.key, target.key, target.position);
    };
    const up = (event: PointerEvent) => finish(event, true);
    const cancel = (event: PointerEvent) => finish(event, false);
    const escape = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || !state.current) return;
      event.preventDefault();
      event.stopPropagation();
      finish(new PointerEvent("pointercancel", { pointerId: state.current.pointerId }), false);
    };
    window.addEventListener("pointermove", move, true);
    window.addEventListener("pointerup", up, true);
    window.addEventListener("pointercancel", cancel, true);
    window.addEventListener("keydown", escape, true);
  }, [tree, rules]);

  const takeClick = useCallback(() => !suppressClick.current, []);
  return { drag, start, takeClick };
}
