// Dragging a tree row with the pointer: pressed on a row (or its drag button), it becomes a drag
// once the pointer has moved 8 px; the row under the pointer is the drop target when the tree
// allows it, Escape gives the drag up, and the click that ends a drag chooses nothing.

import { useCallback, useRef, useState, type MutableRefObject, type PointerEvent as ReactPointerEvent, type RefObject } from "react";
import type { DropPosition, NodeKey } from "./tree_drops";
import type { TreeRowData } from "./tree_rows";

const DRAG_THRESHOLD = 8;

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
  /** Whether dropping `dragged` there moves anything; `keyboard` offers only gaps between rows of
   * one kind and rows of another kind to drop onto. */
  canDrop(dragged: NodeKey, target: NodeKey, position: DropPosition, keyboard: boolean): boolean;
  onDrop(dragged: NodeKey, target: NodeKey, position: DropPosition): void;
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
    const hit = (x: number, y: number, dragged: NodeKey): Pick<PointerDrag, "target" | "over"> => {
      const under = document.elementFromPoint(x, y);
      const over = !!under && !!tree.current?.contains(under);
      const el = under?.closest<HTMLElement>("[role=row][data-key]");
      if (!el || !over) return { target: null, over };
      const key = el.dataset.key!;
      return { target: rules.current.canDrop(dragged, key, "on", false) ? { key, position: "on" } : null, over };
    };
    const move = (event: PointerEvent) => {
      const now = state.current;
      if (!now || event.pointerId !== now.pointerId) return;
      if (!now.active && Math.hypot(event.clientX - now.startX, event.clientY - now.startY) < DRAG_THRESHOLD) return;
      event.preventDefault();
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
      const target = drop ? hit(event.clientX, event.clientY, now.row.key).target : null;
      if (target) rules.current.onDrop(now.row.key, target.key, target.position);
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
